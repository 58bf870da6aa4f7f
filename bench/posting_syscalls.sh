#!/usr/bin/env bash
# System calls an operation makes, nothing contended: strace -c of ops_helper
# making it 200 and 600 times on a seeded folder, (600 - 200) / 400 by call.
#   bench/posting_syscalls.sh <build>/bin [rounds] [post|receipt|payout]
# Runs `rounds` rounds (5 by default) and prints each round's figures. The
# operation is a posting on 101.0 (the default), a receipt from a student
# into a collection, or a collection's pay-out (one student's share); the
# collections are made before, outside the count.
set -euo pipefail
bin=$1
rounds=${2:-5}
operation=${3:-post}
count() {
    local n=$1 d
    d=$(mktemp -d)
    mkdir -p "$d/prog" "$d/data"
    printf 'go\n' | "$bin/checkdbf_helper" "$d/prog" "$d/data" free >/dev/null 2>&1
    if [[ $operation != post ]]; then
        printf 'go\n' | "$bin/ops_helper" "$d/data" collections "$n" s >/dev/null 2>&1
    fi
    printf 'go\n' | strace -f -c -o "$d/st" "$bin/ops_helper" "$d/data" "$operation" "$n" t >/dev/null 2>&1
    awk 'NR>2 && $NF!="total" && $NF!~/^-/ {print $NF, ($4 ~ /^[0-9]+$/ ? $4 : $5)}' "$d/st" | sort
    rm -rf "$d"
}
for ((r = 1; r <= rounds; ++r)); do
    join <(count 200) <(count 600) |
        awk '{d=($3-$2)/400; t+=d; if ($1=="fcntl"||$1=="pread64"||$1=="pwrite64"||$1=="newfstatat") printf "%s=%.2f ", $1, d}
             END {printf "total=%.2f\n", t}'
done
