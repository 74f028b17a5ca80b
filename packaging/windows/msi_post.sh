#!/usr/bin/env bash
# What wixl cannot write into the MSI (packaging/windows/halvane.wxs), set in
# its tables afterwards with msibuild:
#   msi_post.sh MSI
# - the rollback action of the metrics task: wixl writes Execute="rollback"
#   as an immediate action, which would run at once instead of only when the
#   install fails; it becomes a rollback action, run as SYSTEM, whose failure
#   (no task to delete) is ignored;
# - the condition of the component that remembers METRICS_TASK and
#   METRICS_FILE in the registry (wixl has no Component/Condition): written
#   only when the task is asked for;
# - METRICS_TASK and METRICS_FILE among SecureCustomProperties (wixl ignores
#   Secure): a managed install (group policy, a configuration manager) then
#   passes them to the part of the installer that runs with the system's
#   rights.
# scripts/package.sh runs it on each MSI it makes, under its stopped clock;
# tests/packages/msi_test.sh on the newer package it makes. It fails when a
# row is missing: the package would otherwise go out without the fix.
set -euo pipefail
msi=${1:?usage: msi_post.sh MSI}
# msidbCustomActionType: 50 (a program a property names) + 64 (exit code
# ignored) + 256 (rollback) + 1024 (in the script) + 2048 (no impersonation).
rollback_type=$((50 + 64 + 256 + 1024 + 2048))
table() { msiinfo export "$msi" "$1" | tail -n +4 | tr -d '\r'; }
row() {  # TABLE KEY: the row whose first column is KEY, or fail
    table "$1" | awk -F'\t' -v key="$2" '$1 == key {print; found = 1} END {exit !found}' ||
        { echo "msi_post: $msi has no $1 row $2" >&2; exit 1; }
}
row CustomAction MetricsTaskRollback >/dev/null
row Component MetricsSettings >/dev/null
secure=$(row Property SecureCustomProperties | cut -f2)
msibuild "$msi" -q "UPDATE \`CustomAction\` SET \`Type\` = $rollback_type WHERE \`Action\` = 'MetricsTaskRollback'" \
    -q "UPDATE \`Component\` SET \`Condition\` = 'METRICS_TASK=\"1\"' WHERE \`Component\` = 'MetricsSettings'" \
    -q "UPDATE \`Property\` SET \`Value\` = '$secure;METRICS_FILE;METRICS_TASK' WHERE \`Property\` = 'SecureCustomProperties'"
# What it says it did, checked: msibuild reports no SQL that matched nothing.
[ "$(row CustomAction MetricsTaskRollback | cut -f2)" = "$rollback_type" ] &&
    [ "$(row Component MetricsSettings | cut -f5)" = 'METRICS_TASK="1"' ] &&
    row Property SecureCustomProperties | cut -f2 | grep -c ';METRICS_FILE;METRICS_TASK$' >/dev/null ||
    { echo "msi_post: msibuild did not change $msi" >&2; exit 1; }
