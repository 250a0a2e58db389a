#!/usr/bin/env bash
# ardour_test.sh LV2_DIR SCRIPT WORK_DIR
set -euo pipefail
command -v ardour7-lua > /dev/null || { echo "SKIP: ardour7-lua is not installed (Debian package ardour)"; exit 77; }
echo "SKIP: not yet"; exit 77
