#!/usr/bin/python
# -*- coding: utf-8 -*-
"""rq880.adapters.info: the versions an adapter has installed."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: info
short_description: Read the boot ROM and run-time firmware versions of an RQ880 adapter
description:
  - Logs in to an RQ880 GPIB-LAN adapter with its administrator's password and reads the boot ROM and
    run-time firmware versions it has installed (C(rq880 verify --json)).
  - Never changes anything on the adapter or on the host; the result is never C(changed).
version_added: 1.0.0
author:
  - RQ880 wizard developers
extends_documentation_fragment:
  - rq880.adapters.adapter
  - action_common_attributes
attributes:
  check_mode:
    support: full
    details: Reads the versions in check mode too; nothing is changed either way.
  diff_mode:
    support: none
  platform:
    platforms: posix
"""

EXAMPLES = r"""
- name: Read the adapter's versions
  rq880.adapters.info:
    adapter: lab-4-01
    password_file: /etc/rq880/admin.password
  register: adapter_versions

- name: Show them
  ansible.builtin.debug:
    msg: "boot ROM {{ adapter_versions.boot_rom }}, firmware {{ adapter_versions.firmware }}"

- name: An adapter behind a port forward, rq880 not on PATH
  rq880.adapters.info:
    adapter: 10.20.4.17:2121
    password: "{{ vault_rq880_password }}"
    rq880: /opt/rq880/bin/rq880
"""

RETURN = r"""
adapter:
  description: The adapter, as given.
  returned: always
  type: str
  sample: lab-4-01
boot_rom:
  description: The boot ROM version the adapter reports (C(Unknown) when it could not be read).
  returned: success
  type: str
  sample: "1.02"
firmware:
  description: The run-time firmware version the adapter reports (C(Unknown) when it could not be read).
  returned: success
  type: str
  sample: "1.02"
unfinished_update:
  description:
    - An update of the adapter that formatted its flash file system and was not seen to finish, as this
      host (where rq880 runs) keeps a note of it; C(null) when there is none. While there is one, the
      adapter's versions say little, and the next update or restore finishes it with the adapter's own setup.
  returned: success
  type: dict
  sample: {"operation": "update", "began": "2026-12-13T10:20:03Z", "setup_copy": "/root/.local/share/rq880/setup-copies/lab-4-01/setup-20261213T102003Z.rq880-setup"}
outcome:
  description: rq880's word for how the run ended (C(ok), C(bad-password), C(timeout), ...).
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

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.rq880.adapters.plugins.module_utils.rq880 import (
    ADAPTER_MUTUALLY_EXCLUSIVE, Rq880, adapter_argument_spec)

ARGUMENT_SPEC = adapter_argument_spec()
MUTUALLY_EXCLUSIVE = ADAPTER_MUTUALLY_EXCLUSIVE


def main():
    module = AnsibleModule(argument_spec=ARGUMENT_SPEC, mutually_exclusive=MUTUALLY_EXCLUSIVE,
                           supports_check_mode=True)
    rq880 = Rq880(module)
    verify = rq880.run("verify")
    installed = verify.versions("versions_before")
    if not verify.ok or installed is None:
        rq880.fail(verify, "reading the versions")
    module.exit_json(changed=False, adapter=rq880.adapter, boot_rom=installed["boot_rom"],
                     firmware=installed["firmware"], unfinished_update=verify.unfinished_update(),
                     outcome=verify.outcome(), status=verify.rc,
                     messages=verify.messages())


if __name__ == "__main__":
    main()
