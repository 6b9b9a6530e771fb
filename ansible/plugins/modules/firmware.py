#!/usr/bin/python
# -*- coding: utf-8 -*-
"""rq880.adapters.firmware: an adapter brought up to an update package."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: firmware
short_description: Update the boot ROM and run-time firmware of an RQ880 adapter from an update package
description:
  - Reads the versions the update package holds (C(rq880 versions --json)) and the versions the adapter
    has installed (C(rq880 verify --json)), and updates the adapter only when the package holds a newer
    boot ROM or a newer run-time firmware (C(rq880 update --yes --json)). rq880 installs the newer
    parts, keeps the adapter's own setup file (a copy of it stays on the host that runs the task) and
    waits for the adapter to come back from its restart.
  - An adapter that already has the package's versions, or newer ones, is left alone, and the task is
    not C(changed); unless an earlier update of it formatted its flash and was not seen to finish
    (C(unfinished_update)); its versions then say little, and the run-time firmware is installed again,
    whatever they say, with the adapter's own setup put back.
  - C(changed) is true only when an update ran and the adapter, back from its restart, reports the
    versions that were installed. An update that did not finish fails the task with rq880's messages;
    it is C(changed) when rq880 had begun to update a part, since the adapter may have been written to,
    but not when another run held the adapter (rq880 exit status 9, nothing sent). A part whose
    result rq880 did not see (its step C(unverified), everything sent but the adapter not seen back
    with it) is no success and is not in C(updated); the module then reads the adapter's versions
    once more and is C(changed) when they differ from those before, or when the adapter now has an
    unfinished update (when the adapter cannot be read, C(changed) as for any part begun).
version_added: 1.0.0
author:
  - RQ880 wizard developers
extends_documentation_fragment:
  - rq880.adapters.adapter
  - action_common_attributes
attributes:
  check_mode:
    support: full
    details: In check mode the module reads the package's and the adapter's versions and says what it
      would update, in C(updated) and in the C(after) versions; it runs no update, so the adapter gets
      no command other than the login and C(site version).
  diff_mode:
    support: none
  platform:
    platforms: posix
options:
  package:
    description:
      - The update package (C(v*.zip)) on the host that runs the task.
      - Without it, rq880's own choice, the package beside the program or in
        C(~/.local/share/rq880/) (see C(man rq880)).
    type: path
  state:
    description:
      - C(latest) installs whatever the package holds that is newer than what the adapter has.
      - Mutually exclusive with I(version); C(latest) when neither is given.
    type: str
    choices: [latest]
  version:
    description:
      - The run-time firmware version the package must hold (C(1.10)); the task fails, before anything
        is sent to the adapter, when it holds another one.
      - The adapter is then updated as with I(state=latest), so an adapter that has this version or a
        newer one is left alone.
      - Mutually exclusive with I(state).
    type: str
"""

EXAMPLES = r"""
- name: Bring the adapter up to the package
  rq880.adapters.firmware:
    adapter: lab-4-01
    password_file: /etc/rq880/admin.password
    package: /srv/rq880/v1.10.zip
    state: latest
  register: adapter_update

- name: Say what changed
  ansible.builtin.debug:
    msg: >-
      boot ROM {{ adapter_update.boot_rom.before }} -> {{ adapter_update.boot_rom.after }},
      firmware {{ adapter_update.firmware.before }} -> {{ adapter_update.firmware.after }}

- name: Only with the package that was qualified
  rq880.adapters.firmware:
    adapter: lab-4-02
    password: "{{ vault_rq880_password }}"
    package: /srv/rq880/v1.10.zip
    version: "1.10"
"""

RETURN = r"""
adapter:
  description: The adapter, as given.
  returned: always
  type: str
  sample: lab-4-01
boot_rom:
  description:
    - The boot ROM version before and after.
    - C(after) is what the adapter reported back from its restart; without an update it is C(before);
      in check mode it is what the update would install. C(null) when it could not be read.
  returned: when the adapter's versions were read
  type: dict
  sample: {"before": "1.02", "after": "1.10"}
firmware:
  description: The run-time firmware version before and after, as I(boot_rom).
  returned: when the adapter's versions were read
  type: dict
  sample: {"before": "1.02", "after": "1.10"}
updated:
  description:
    - The parts updated (in check mode, that would be), C(boot_rom) and C(firmware).
    - Only parts rq880 saw done; a part sent whose result was not seen is in C(unverified).
  returned: when the adapter's versions were read
  type: list
  elements: str
  sample: [boot_rom, firmware]
unverified:
  description: The parts rq880 sent but did not see done (the adapter not seen back with them).
  returned: when an update ran and did not finish
  type: list
  elements: str
  sample: [firmware]
unfinished_update:
  description:
    - An update of the adapter that formatted its flash file system and was not seen to finish, as this
      host (where rq880 runs) keeps a note of it; C(null) when there is none. While there is one, the
      adapter's versions say little, and the next update or restore finishes it with the adapter's own setup.
  returned: when the adapter's versions were read
  type: dict
  sample: {"operation": "update", "began": "2026-12-13T10:20:03Z", "setup_copy": "/root/.local/share/rq880/setup-copies/lab-4-01/setup-20261213T102003Z.rq880-setup"}
package:
  description: The update package used.
  returned: when the package could be read
  type: str
  sample: /srv/rq880/v1.10.zip
package_versions:
  description: The versions the package holds.
  returned: when the package could be read
  type: dict
  sample: {"boot_rom": "1.10", "firmware": "1.10"}
check:
  description: What the adapter reported when it came back from its restart, as rq880 says it.
  returned: when an update ran
  type: str
  sample: "The adapter has restarted and reports the versions that were installed: boot ROM 1.10, run-time firmware 1.10."
outcome:
  description: rq880's word for how its last run ended (C(ok), C(failed), C(no-return), ...).
  returned: always
  type: str
  sample: ok
status:
  description: rq880's exit status of its last run (see C(rq880 --help)).
  returned: always
  type: int
  sample: 0
messages:
  description: The messages rq880 showed in its last run, in order.
  returned: always
  type: list
  elements: str
  sample: []
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.rq880.adapters.plugins.module_utils.rq880 import (
    ADAPTER_MUTUALLY_EXCLUSIVE, PARTS, Rq880, Version, adapter_argument_spec, newer_parts)

# rq880's step names for the parts.
STEP_PARTS = {"boot-rom": "boot_rom", "firmware": "firmware"}


def before_after(before, after):
    return dict((part, {"before": before[part], "after": after[part] if after else None}) for part in PARTS)


ARGUMENT_SPEC = adapter_argument_spec(
    package=dict(type="path"),
    state=dict(type="str", choices=["latest"]),
    version=dict(type="str"),
)
MUTUALLY_EXCLUSIVE = ADAPTER_MUTUALLY_EXCLUSIVE + [("state", "version")]


def main():
    module = AnsibleModule(argument_spec=ARGUMENT_SPEC, mutually_exclusive=MUTUALLY_EXCLUSIVE,
                           supports_check_mode=True)
    rq880 = Rq880(module)

    # The package first: a wrong one stops the task before the adapter is
    # even asked.
    package_args = ["--package", module.params["package"]] if module.params["package"] else []
    versions = rq880.run("versions", *package_args, adapter=False)
    offered = versions.versions("package_versions")
    package = versions.get("package")
    if not versions.ok or offered is None or not package:
        rq880.fail(versions, "reading the update package")
    wanted = module.params["version"]
    if wanted is not None and Version(wanted) != Version(offered["firmware"]):
        module.fail_json(msg="%s: the update package %s holds run-time firmware %s (boot ROM %s), not %s; "
                             "nothing was sent to the adapter" % (rq880.adapter, package, offered["firmware"],
                                                                  offered["boot_rom"], wanted),
                         adapter=rq880.adapter, package=package, package_versions=offered, changed=False)
    result = dict(adapter=rq880.adapter, package=package, package_versions=offered)

    verify = rq880.run("verify")
    before = verify.versions("versions_before")
    if not verify.ok or before is None:
        rq880.fail(verify, "reading the adapter's versions", **result)
    planned = newer_parts(offered, before)
    unfinished = verify.unfinished_update()
    result["unfinished_update"] = unfinished
    if unfinished:
        # The versions of a half-written adapter say little (its version
        # file may be the new one already): rq880 update installs the
        # run-time firmware again, whatever they say.
        planned = ["firmware"]

    if not planned or module.check_mode:
        after = dict((part, offered[part] if part in planned else before[part]) for part in PARTS)
        module.exit_json(changed=bool(planned), updated=planned, outcome=verify.outcome(), status=verify.rc,
                         messages=verify.messages(), **dict(result, **before_after(before, after)))

    update = rq880.run("update", "--yes", "--package", package)
    # The versions before as rq880 update read them itself, when it got that
    # far; they are the same as verify's unless the adapter changed meanwhile.
    before = update.versions("versions_before") or before
    after = update.versions("versions_after")
    updated = [STEP_PARTS[step] for step in update.steps("done") if step in STEP_PARTS]
    result.update(before_after(before, after), updated=updated, check=update.get("check"))
    if not update.ok:
        # Once rq880 has begun a part, the adapter may have been written to:
        # a failed update that got that far says changed. Another run held
        # the adapter: nothing was sent.
        changed = bool(updated) or (update.rc != 9 and any(step in STEP_PARTS for step in update.steps()))
        unverified = [STEP_PARTS[step] for step in update.steps("unverified") if step in STEP_PARTS]
        if unverified and not updated:
            # rq880 sent the part but did not see its result: its word is no
            # change either way. What the adapter reports now tells.
            look = rq880.run("verify")
            now = look.versions("versions_before")
            if look.ok and now is not None:
                changed = (any(Version(now[part]) != Version(before[part]) for part in PARTS)
                           or look.unfinished_update() is not None)
                result.update(before_after(before, now))
        rq880.fail(update, "the update", changed=changed, unverified=unverified, **result)
    if updated and (after is None or any(Version(after[part]) != Version(offered[part]) for part in updated)):
        module.fail_json(msg="%s: rq880 update ended well, but the adapter does not report the versions that "
                             "were installed: %s" % (rq880.adapter, update.get("check", "no versions after it")),
                         changed=True, outcome=update.outcome(), status=update.rc, messages=update.messages(),
                         report=update.report, **result)
    module.exit_json(changed=bool(updated), outcome=update.outcome(), status=update.rc,
                     messages=update.messages(), **result)


if __name__ == "__main__":
    main()
