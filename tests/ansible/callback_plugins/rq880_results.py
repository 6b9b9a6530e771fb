# -*- coding: utf-8 -*-
"""Writes every task result of a run, and the run's recap, to the file named by
RQ880_TEST_RESULTS, one JSON object a line, for the collection's tests
(ansible-core of Debian 12 has no json callback of its own)."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
name: rq880_results
type: aggregate
short_description: Task results as JSON lines, for the tests of rq880.adapters
description:
  - Appends one JSON object per task result and host to the file named by RQ880_TEST_RESULTS, and the
    recap at the end.
requirements:
  - the environment variable RQ880_TEST_RESULTS
"""

import json
import os

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "aggregate"
    CALLBACK_NAME = "rq880_results"
    CALLBACK_NEEDS_ENABLED = True

    def _write(self, record):
        with open(os.environ["RQ880_TEST_RESULTS"], "a", encoding="utf-8") as out:
            out.write(json.dumps(record, default=str) + "\n")

    def _result(self, status, result):
        self._write({"task": result._task.get_name(), "host": result._host.get_name(), "status": status,
                     "result": result._result})

    def v2_runner_on_ok(self, result, **kwargs):
        self._result("ok", result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._result("failed", result)

    def v2_runner_on_skipped(self, result):
        self._result("skipped", result)

    def v2_runner_on_unreachable(self, result):
        self._result("unreachable", result)

    def v2_playbook_on_stats(self, stats):
        self._write({"stats": dict((host, stats.summarize(host)) for host in sorted(stats.processed))})
