# Sourced by the LV2 test scripts with $work set: a fresh work folder holding a home folder of
# this test's own, so that tests running at once (and the hosts' own settings, caches and
# runtime files) never share one.
rm -rf "$work" && mkdir -p "$work/home/Documents" || exit 1
export HOME=$work/home XDG_DOCUMENTS_DIR=$work/home/Documents
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_RUNTIME_DIR
