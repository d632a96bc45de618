#!/usr/bin/env bash
# Starts redis-server with the game's configuration.
#   GAME_REDIS_PASSWORD=... GAME_REDIS_ADMIN_PASSWORD=... config/redis/start-redis.sh [data-dir [redis options]]
# The passwords are read from the environment and written to the ACL file only
# as SHA-256 hashes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
data="${1:-$HOME/.local/share/matchduel/redis}"
: "${GAME_REDIS_PASSWORD:?set GAME_REDIS_PASSWORD}"
: "${GAME_REDIS_ADMIN_PASSWORD:?set GAME_REDIS_ADMIN_PASSWORD}"
mkdir -p "$data"
chmod 700 "$data"
hash() { printf '%s' "$1" | sha256sum | cut -d' ' -f1; }
umask 077
sed -e "s/@GAME_PASSWORD_SHA256@/$(hash "$GAME_REDIS_PASSWORD")/" \
    -e "s/@ADMIN_PASSWORD_SHA256@/$(hash "$GAME_REDIS_ADMIN_PASSWORD")/" \
    "$here/users.acl.template" > "$data/users.acl"
exec redis-server "$here/redis.conf" --dir "$data" --aclfile "$data/users.acl" "${@:2}"
