#!/usr/bin/env bash
# Starts redis-server with the game's configuration and loads its functions.
#   GAME_REDIS_{ADMIN,ACCOUNTS,MATCHER,NEWCOMER}_PASSWORD=... config/redis/start-redis.sh [data-dir [redis options]]
# The passwords of the fixed logins ("admin", "accounts", "matcher",
# "newcomer") are read from the environment and written to the ACL file only
# as SHA-256 hashes; the players' logins the server saved are kept. The server runs in the foreground; SIGTERM or SIGINT stop
# it cleanly.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
data="${1:-$HOME/.local/share/matchduel/redis}"
: "${GAME_REDIS_ADMIN_PASSWORD:?set GAME_REDIS_ADMIN_PASSWORD}"
: "${GAME_REDIS_ACCOUNTS_PASSWORD:?set GAME_REDIS_ACCOUNTS_PASSWORD}"
: "${GAME_REDIS_MATCHER_PASSWORD:?set GAME_REDIS_MATCHER_PASSWORD}"
: "${GAME_REDIS_NEWCOMER_PASSWORD:?set GAME_REDIS_NEWCOMER_PASSWORD}"
mkdir -p "$data"
chmod 700 "$data"
hash() { printf '%s' "$1" | sha256sum | cut -d' ' -f1; }
umask 077
sed -e "s/@ADMIN_PASSWORD_SHA256@/$(hash "$GAME_REDIS_ADMIN_PASSWORD")/" \
    -e "s/@ACCOUNTS_PASSWORD_SHA256@/$(hash "$GAME_REDIS_ACCOUNTS_PASSWORD")/" \
    -e "s/@MATCHER_PASSWORD_SHA256@/$(hash "$GAME_REDIS_MATCHER_PASSWORD")/" \
    -e "s/@NEWCOMER_PASSWORD_SHA256@/$(hash "$GAME_REDIS_NEWCOMER_PASSWORD")/" \
    "$here/users.acl.template" > "$data/users.acl.new"
# The players' logins the server saved (ACL SAVE) stay; the fixed logins
# come from the template and the environment again.
grep '^user p:' "$data/users.acl" >> "$data/users.acl.new" 2>/dev/null || true
mv "$data/users.acl.new" "$data/users.acl"
redis-server "$here/redis.conf" --dir "$data" --aclfile "$data/users.acl" "${@:2}" &
server=$!
trap 'kill -TERM "$server" 2>/dev/null' TERM INT
port=6379
args=("${@:2}")
for ((i = 0; i < ${#args[@]}; i++)); do
    [[ "${args[$i]}" == "--port" && $((i + 1)) -lt ${#args[@]} ]] && port="${args[$((i + 1))]}"
done
export REDISCLI_AUTH="$GAME_REDIS_ADMIN_PASSWORD"
for _ in $(seq 1200); do
    kill -0 "$server" 2>/dev/null || { wait "$server"; exit $?; }
    reply="$(redis-cli --no-auth-warning -p "$port" --user admin PING 2>/dev/null || true)"
    [[ "$reply" == "PONG" ]] && break
    sleep 0.05
done
unset REDISCLI_AUTH
if ! "$here/load-functions.sh" 127.0.0.1 "$port" "$data/integrity.secret"; then
    kill -TERM "$server"
    wait "$server" || true
    exit 1
fi
echo "start-redis.sh: serving on port $port with the game's functions" >&2
status=0
wait "$server" || status=$?
# A signal interrupts the first wait: wait again for the server to finish.
while kill -0 "$server" 2>/dev/null; do wait "$server" || status=$?; done
exit "$status"
