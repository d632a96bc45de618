#!/usr/bin/env bash
# Starts a local Redis Cluster of three primaries and three replicas on
# loopback ports BASE_PORT .. BASE_PORT+5 (cluster bus: +10000), each with the
# game's configuration, the same fixed users (written from the passwords in the
# environment, stored as SHA-256 hashes; each node keeps the players' logins it
# saved) and the game's functions.
#   GAME_REDIS_{ADMIN,ACCOUNTS,MATCHER,NEWCOMER}_PASSWORD=... config/redis/start-cluster.sh DIR [BASE_PORT]
# The nodes run in the background; config/redis/stop-cluster.sh DIR stops
# them. Run again on the same DIR, it restarts the nodes with their data.
# The replicas log in to their primaries as "admin": its password is kept in
# each node's configuration file (mode 0600, in a folder only the owner reads).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="${1:?data folder}"
base="${2:-7000}"
[[ "$base" =~ ^[1-9][0-9]{2,4}$ && "$base" -le 55530 ]] || { echo "start-cluster.sh: bad base port" >&2; exit 2; }
: "${GAME_REDIS_ADMIN_PASSWORD:?set GAME_REDIS_ADMIN_PASSWORD}"
: "${GAME_REDIS_ACCOUNTS_PASSWORD:?set GAME_REDIS_ACCOUNTS_PASSWORD}"
: "${GAME_REDIS_MATCHER_PASSWORD:?set GAME_REDIS_MATCHER_PASSWORD}"
: "${GAME_REDIS_NEWCOMER_PASSWORD:?set GAME_REDIS_NEWCOMER_PASSWORD}"
[[ "$GAME_REDIS_ADMIN_PASSWORD" != *$'\n'* && "$GAME_REDIS_ADMIN_PASSWORD" != *'"'* ]] ||
    { echo "start-cluster.sh: the admin password may hold no quote or line break" >&2; exit 2; }
umask 077
mkdir -p "$dir"
chmod 700 "$dir"
dir="$(cd "$dir" && pwd)"
hash() { printf '%s' "$1" | sha256sum | cut -d' ' -f1; }
sed -e "s/@ADMIN_PASSWORD_SHA256@/$(hash "$GAME_REDIS_ADMIN_PASSWORD")/" \
    -e "s/@ACCOUNTS_PASSWORD_SHA256@/$(hash "$GAME_REDIS_ACCOUNTS_PASSWORD")/" \
    -e "s/@MATCHER_PASSWORD_SHA256@/$(hash "$GAME_REDIS_MATCHER_PASSWORD")/" \
    -e "s/@NEWCOMER_PASSWORD_SHA256@/$(hash "$GAME_REDIS_NEWCOMER_PASSWORD")/" \
    "$here/users.acl.template" > "$dir/users.acl"
export REDISCLI_AUTH="$GAME_REDIS_ADMIN_PASSWORD"
cli() { redis-cli --no-auth-warning --user admin -h 127.0.0.1 "$@"; }

fresh=1
[[ -s "$dir/node-$base/nodes.conf" ]] && fresh=0
ports=()
for i in 0 1 2 3 4 5; do
    port=$((base + i))
    ports+=("$port")
    node="$dir/node-$port"
    mkdir -p "$node"
    # The template's logins, and the players' logins this node saved.
    { cat "$dir/users.acl"; grep '^user p:' "$node/users.acl" 2>/dev/null || true; } > "$node/users.acl.new"
    mv "$node/users.acl.new" "$node/users.acl"
    # The game's settings, then what makes it a cluster node of its own folder.
    {
        cat "$here/redis.conf"
        printf '%s\n' \
            "port $port" "bind 127.0.0.1" "dir $node" "aclfile $node/users.acl" \
            "cluster-enabled yes" "cluster-config-file nodes.conf" "cluster-node-timeout 2000" \
            "daemonize yes" "pidfile $node/redis.pid" "logfile $node/redis.log" \
            "masteruser admin" "masterauth \"$GAME_REDIS_ADMIN_PASSWORD\"" \
            "maxmemory 256mb"
    } > "$node/redis.conf"
    redis-server "$node/redis.conf"
done
# Every node answers, then carries the functions: loaded before the cluster
# forms, a replica receives them again with its primary's data, so a promoted
# replica has them too.
for port in "${ports[@]}"; do
    for _ in $(seq 400); do
        [[ "$(cli -p "$port" PING 2>/dev/null || true)" == "PONG" ]] && break
        sleep 0.05
    done
    if [[ "$(cli -p "$port" PING 2>/dev/null || true)" != "PONG" ]]; then
        echo "start-cluster.sh: node $port did not start (see $dir/node-$port/redis.log)" >&2
        exit 1
    fi
    if [[ $fresh == 1 ]]; then
        GAME_REDIS_ADMIN_USER=admin "$here/load-functions.sh" 127.0.0.1 "$port" "$dir/integrity.secret"
    fi
done
if [[ $fresh == 1 ]]; then
    addrs=()
    for port in "${ports[@]}"; do addrs+=("127.0.0.1:$port"); done
    cli --cluster create "${addrs[@]}" --cluster-replicas 1 --cluster-yes >"$dir/create.log" 2>&1 ||
        { echo "start-cluster.sh: the cluster was not created (see $dir/create.log)" >&2; exit 1; }
fi
# Ready once every node sees every slot served (a busy machine can take a
# minute to restart a cluster).
for port in "${ports[@]}"; do
    for _ in $(seq 1800); do
        cli -p "$port" CLUSTER INFO 2>/dev/null | grep -q '^cluster_state:ok' && break
        sleep 0.05
    done
    cli -p "$port" CLUSTER INFO 2>/dev/null | grep -q '^cluster_state:ok' ||
        { echo "start-cluster.sh: node $port does not report cluster_state:ok" >&2; exit 1; }
done
# And every replica holds its primary's data (a replica that never synced
# cannot take over).
for port in "${ports[@]}"; do
    for _ in $(seq 1800); do
        role="$(cli -p "$port" INFO replication 2>/dev/null | tr -d '\r')"
        grep -q '^role:master' <<<"$role" && break
        grep -q '^master_link_status:up' <<<"$role" && break
        sleep 0.05
    done
    grep -q '^role:master\|^master_link_status:up' <<<"$role" ||
        { echo "start-cluster.sh: replica $port has not synced with its primary" >&2; exit 1; }
done
# A restart loads the functions again on every primary (its replica receives
# them), so the functions of a newer release replace the old ones.
if [[ $fresh == 0 ]]; then
    for port in "${ports[@]}"; do
        if cli -p "$port" INFO replication 2>/dev/null | tr -d '\r' | grep -q '^role:master'; then
            GAME_REDIS_ADMIN_USER=admin "$here/load-functions.sh" 127.0.0.1 "$port" "$dir/integrity.secret"
        fi
    done
fi
echo "start-cluster.sh: cluster on 127.0.0.1:$base-$((base + 5)) with the game's functions" >&2
