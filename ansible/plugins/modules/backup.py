#!/usr/bin/python
# -*- coding: utf-8 -*-
"""rq880.adapters.backup: an adapter's files into a zip archive."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: backup
short_description: Back an RQ880 adapter up into a zip archive
description:
  - Copies the adapter's run-time firmware, its setup and its web pages into a zip archive on the host
    that runs the task (C(rq880 backup --json)), as the update wizard's Backup does.
  - A backup writes a new archive each time, so a task that succeeds is always C(changed).
  - The archive is written only from a complete download; a backup that fails leaves no archive.
version_added: 1.0.0
author:
  - RQ880 wizard developers
extends_documentation_fragment:
  - rq880.adapters.adapter
  - action_common_attributes
attributes:
  check_mode:
    support: full
    details: In check mode the module only logs in and reads the versions (C(rq880 verify)); no
      archive is written.
  diff_mode:
    support: none
  platform:
    platforms: posix
options:
  dest:
    description:
      - The archive to write, an absolute path on the host that runs the task; its folder must exist.
      - An archive of that name is replaced.
      - C({adapter}) in it stands for the adapter's name (C(:) as C(_)), C({date}) for today's date
        (UTC, C(YYYY-MM-DD)); C(archive) in the result is the path with them replaced.
    type: path
    required: true
"""

EXAMPLES = r"""
- name: Back the adapter up before anything else is done to it
  rq880.adapters.backup:
    adapter: lab-4-01
    password_file: /etc/rq880/admin.password
    dest: "/var/backups/rq880/lab-4-01/{date}.zip"
  register: adapter_backup

- name: Collect the archive on the controller
  ansible.builtin.fetch:
    src: "{{ adapter_backup.archive }}"
    dest: collected/lab-4-01/
    flat: true
"""

RETURN = r"""
adapter:
  description: The adapter, as given.
  returned: always
  type: str
  sample: lab-4-01
archive:
  description: The archive written (in check mode, I(dest) as given; nothing is written).
  returned: success
  type: str
  sample: /var/backups/rq880/lab-4-01/2026-12-13.zip
boot_rom:
  description: The adapter's boot ROM version, as read before the backup.
  returned: success
  type: str
  sample: "1.02"
firmware:
  description: The adapter's run-time firmware version, as read before the backup.
  returned: success
  type: str
  sample: "1.02"
outcome:
  description: rq880's word for how the run ended (C(ok), C(failed), C(bad-password), ...).
  returned: always
  type: str
  sample: ok
status:
  description: rq880's exit status (see C(rq880 --help)).
  returned: always
  type: int
  sample: 0
messages:
  description: The messages rq880 showed, in order.
  returned: always
  type: list
  elements: str
  sample: []
"""

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.rq880.adapters.plugins.module_utils.rq880 import (
    ADAPTER_MUTUALLY_EXCLUSIVE, Rq880, adapter_argument_spec)

ARGUMENT_SPEC = adapter_argument_spec(dest=dict(type="path", required=True))
MUTUALLY_EXCLUSIVE = ADAPTER_MUTUALLY_EXCLUSIVE


def main():
    module = AnsibleModule(argument_spec=ARGUMENT_SPEC, mutually_exclusive=MUTUALLY_EXCLUSIVE,
                           supports_check_mode=True)
    dest = module.params["dest"]
    if not os.path.isabs(dest):
        module.fail_json(msg="dest must be an absolute path: %s" % dest)
    rq880 = Rq880(module)
    if module.check_mode:
        run = rq880.run("verify")
        archive = dest
    else:
        run = rq880.run("backup", dest)
        archive = run.get("archive")
    versions = run.versions("versions_before")
    if not run.ok or versions is None or not archive:
        rq880.fail(run, "the backup")
    module.exit_json(changed=True, adapter=rq880.adapter, archive=archive, boot_rom=versions["boot_rom"],
                     firmware=versions["firmware"], outcome=run.outcome(), status=run.rc,
                     messages=run.messages())


if __name__ == "__main__":
    main()
