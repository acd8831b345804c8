#!/usr/bin/env bash
# The two Chinese tables keep their own variant: converting the Traditional
# table's texts to Taiwan usage, or the Simplified table's to Simplified
# characters, changes nothing. Prints each line that would change.
set -euo pipefail
tables=$1
status=0
for pair in CHINESE_TRADITIONAL:s2twp CHINESE_SIMPLIFIED:t2s; do
  table=${pair%%:*}
  config=${pair##*:}
  texts=$(cut -d= -f2- "$tables/$table")
  converted=$(opencc -c "$config.json" <<<"$texts")
  if [ "$texts" != "$converted" ]; then
    echo "$table: opencc $config would change these texts:"
    diff <(echo "$texts") <(echo "$converted") || true
    status=1
  fi
done
exit $status
