#!/usr/bin/env bash
# Writes new expectations for the golden runs (tests/golden/) from the current
# build and says what changed against the committed ones.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset release -j"$(nproc)" --target golden_test data > /dev/null
if ./build/bin/golden_test > /tmp/golden-before.txt 2>&1; then
  echo "The show's output is unchanged."
else
  grep -E 'changed, first at frame|expected "' /tmp/golden-before.txt | sed 's/^.*Failure//' || true
fi
PREVIEW_GOLDEN_UPDATE=1 ./build/bin/golden_test > /dev/null
git --no-pager diff --stat -- tests/golden/
