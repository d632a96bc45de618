#!/usr/bin/env bash
# Loads the game's server functions (functions.lua) into one Redis server; run
# it once for every server (every node of a cluster), with the same secret.
#   load-functions.sh HOST PORT SECRET_FILE [MAX_VALUE_BYTES [MAX_HISTORY_BYTES]]
# MAX_VALUE_BYTES (default 256 KiB, or GAME_REDIS_MAX_VALUE_BYTES) bounds every
# value; MAX_HISTORY_BYTES (default 2 MiB, or GAME_REDIS_MAX_HISTORY_BYTES) the
# history each record keeps (its newest entry always stays).
# SECRET_FILE holds the integrity secret (made at random, mode 0600, when it
# does not exist yet; keep it with the data: records sealed under one secret
# read back only under it). The admin login comes from GAME_REDIS_ADMIN_USER
# (default "admin") and GAME_REDIS_ADMIN_PASSWORD; without a password the
# server's default user is used (a private test server).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
host="${1:?host}"
port="${2:?port}"
secret_file="${3:?secret file}"
max_bytes="${4:-${GAME_REDIS_MAX_VALUE_BYTES:-262144}}"
history_bytes="${5:-${GAME_REDIS_MAX_HISTORY_BYTES:-2097152}}"
[[ "$max_bytes" =~ ^[1-9][0-9]{0,9}$ ]] || { echo "load-functions.sh: bad value size limit" >&2; exit 2; }
[[ "$history_bytes" =~ ^[1-9][0-9]{0,10}$ ]] || { echo "load-functions.sh: bad history size limit" >&2; exit 2; }
umask 077
if [[ ! -s "$secret_file" ]]; then
    head -c 32 /dev/urandom | sha256sum | cut -d' ' -f1 > "$secret_file.tmp"
    mv "$secret_file.tmp" "$secret_file"
fi
secret="$(tr -dc '0-9a-f' < "$secret_file")"
[[ ${#secret} -ge 32 ]] || { echo "load-functions.sh: $secret_file holds no secret" >&2; exit 2; }
login=()
if [[ -n "${GAME_REDIS_ADMIN_PASSWORD:-}" ]]; then
    login=(--user "${GAME_REDIS_ADMIN_USER:-admin}")
    export REDISCLI_AUTH="$GAME_REDIS_ADMIN_PASSWORD"
fi
# The secret goes through stdin, never on a command line.
reply="$(sed -e "s/@INTEGRITY_SECRET@/$secret/" -e "s/@MAX_VALUE_BYTES@/$max_bytes/" \
              -e "s/@MAX_HISTORY_BYTES@/$history_bytes/" \
              "$here/functions.lua" |
         redis-cli --no-auth-warning -h "$host" -p "$port" "${login[@]}" -x FUNCTION LOAD REPLACE)"
if [[ "$reply" != "game" ]]; then
    echo "load-functions.sh: the functions were not loaded: $reply" >&2
    exit 1
fi
