#!/usr/bin/env python3
"""Reads OpenMetrics text on stdin with the strict OpenMetrics parser of the Prometheus Python
client (which refuses a document without its final "# EOF", a sample outside its family, a bad
escape or a name that does not fit its type) and prints what tests check, as one JSON object:
each family's type and unit, and its samples as [name, labels, value]. Exits 1 with the parser's
message when the text is refused."""
import json
import sys

from prometheus_client.openmetrics.parser import text_string_to_metric_families

try:
    families = {}
    for family in text_string_to_metric_families(sys.stdin.read()):
        families[family.name] = {
            "type": family.type,
            "unit": family.unit,
            "samples": [[s.name, s.labels, s.value] for s in family.samples],
        }
except Exception as error:  # the parser's own refusal, whatever its class
    print(error, file=sys.stderr)
    sys.exit(1)
print(json.dumps(families, sort_keys=True))
