#!/usr/bin/env bash
# Stops the nodes that config/redis/start-cluster.sh DIR started (SIGTERM: each
# node syncs its append-only file and exits), and waits for them.
#   config/redis/stop-cluster.sh DIR
set -euo pipefail
dir="${1:?data folder}"
pids=()
for pidfile in "$dir"/node-*/redis.pid; do
    [[ -s "$pidfile" ]] || continue
    pid="$(tr -dc '0-9' < "$pidfile")"
    [[ -n "$pid" ]] || continue
    # Only a redis-server of this folder.
    if grep -qa 'redis-server' "/proc/$pid/cmdline" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null && pids+=("$pid")
    fi
done
for pid in "${pids[@]}"; do
    for _ in $(seq 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
done
exit 0
