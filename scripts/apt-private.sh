# shellcheck shell=bash
# Sourced by the fetch scripts: apt-get with a private configuration under $deps/apt, whose one
# source line is trixie's deb-src on the mirror the machine's own apt configuration names, so the
# system's package state is never touched. Needs $deps (scripts/build-env.sh sets it).

find_mirror()
{
    # The first plain Debian archive the machine already uses (not the security one).
    local uri=""
    if compgen -G "/etc/apt/sources.list.d/*.sources" > /dev/null; then
        uri=$(awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; ++i) print $i }' /etc/apt/sources.list.d/*.sources \
              | grep -v -- '-security' | head -n 1 || true)
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" || $1 == "deb-src" { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }' /etc/apt/sources.list \
              | grep -v -- '-security' | head -n 1 || true)
    fi
    [ -n "$uri" ] || { echo "fetch-sources: no Debian mirror found in the apt configuration" >&2; return 1; }
    echo "${uri%/}"
}

apt_private()
{
    local apt_dir="$deps/apt"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    if [ ! -f "$apt_dir/sources.list" ]; then
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $(find_mirror) trixie main" > "$apt_dir/sources.list"
    fi
    apt-get -o Dir::Etc::SourceList="$apt_dir/sources.list" \
            -o Dir::Etc::SourceParts=/dev/null \
            -o Dir::State::Lists="$apt_dir/lists" \
            -o Dir::Cache="$apt_dir/cache" \
            -o Debug::NoLocking=1 \
            "$@"
}

updated=0
apt_update_once()
{
    if [ "$updated" = 0 ]; then
        apt_private -q update > "$deps/apt-update.log" 2>&1 || { cat "$deps/apt-update.log" >&2; return 1; }
        updated=1
    fi
}
