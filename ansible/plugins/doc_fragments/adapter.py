# -*- coding: utf-8 -*-
"""The options every module of rq880.adapters takes."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r"""
options:
  adapter:
    description:
      - The adapter's network name or address as the host that runs the task reaches it, C(NAME[:PORT])
        (port 21 unless given); C([IPv6]:PORT) is accepted too.
    type: str
    required: true
  password:
    description:
      - The password of the adapter's administrator account.
      - Handed to rq880 in its environment (C(RQ880_PASSWORD)), never on its command line, and never
        shown in the task's output.
      - Without I(password) and I(password_file), rq880 takes C(RQ880_PASSWORD) from the task's
        environment; without that the task fails.
    type: str
  password_file:
    description:
      - A file on the host that runs the task whose first line is the administrator's password
        (rq880 C(--password-file)).
      - Mutually exclusive with I(password).
    type: path
  rq880:
    description:
      - The rq880 program on the host that runs the task, a name looked up on C(PATH) or a path.
    type: str
    default: rq880
requirements:
  - rq880 (the RQ880 update wizard's command line) on the host that runs the task
notes:
  - The module runs C(rq880 ... --json) and reports what it printed; a failure names rq880's exit
    status, its outcome word and its messages.
"""
