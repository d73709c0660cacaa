#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the habits the code keeps, and says each file that breaks one:
#   - every C and C++ file laid out as .clang-format says (clang-format --dry-run -Werror);
#   - every shell script clean under shellcheck;
#   - the Python of tests/, scripts/ and bench/ clean under pyflakes and mypy (mypy.ini).
# Runs every check even after one fails; exits non-zero if any did. Safe to run again.
set -u
cd "$(dirname "$0")/.." || exit 1
failed=""

git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror || failed="$failed clang-format"

# Shell scripts by their first line, whatever their name.
shell_scripts=$(git ls-files | while read -r file; do
    head -c 64 "$file" 2>/dev/null | head -n 1 | grep -Eq '^#!(/usr)?/bin/(env )?(ba|da)?sh( |$)' && echo "$file"
done)
# shellcheck disable=SC2086
shellcheck $shell_scripts || failed="$failed shellcheck"

python_files=$(git ls-files 'tests/*.py' 'scripts/*.py' 'bench/*.py')
# shellcheck disable=SC2086
pyflakes3 $python_files || failed="$failed pyflakes"
# shellcheck disable=SC2086
mypy --config-file mypy.ini --cache-dir "${TMPDIR:-/tmp}/cluewick-mypy-$(id -u)" --no-error-summary $python_files \
    || failed="$failed mypy"

if [ -n "$failed" ]; then
    echo "Lint failed:$failed" >&2
    exit 1
fi
