# Sourced by the packaging scripts with $src set: SOURCE_DATE_EPOCH, by default the last commit's
# time, so that two builds of one commit are the same to the byte.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    # A source tarball has no history; its files carry the commit's time.
    if [ -e "$src/.git" ]; then
        SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct)
    else
        SOURCE_DATE_EPOCH=$(stat -c %Y "$src/VERSION")
    fi
fi
export SOURCE_DATE_EPOCH
