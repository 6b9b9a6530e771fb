#!/usr/bin/python3
"""The Ansible example of docs/fleet.md, run as written against three simulated
adapters with the local connection; Ansible's settings and temporary files stay
in a private folder."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_support import PASSWORD, SOURCE, CliTestCase, main  # noqa: E402

PLAYBOOK = os.path.join(SOURCE, "docs", "fleet", "rq880-backup.yml")


class AnsibleFleet(CliTestCase):
    def test_playbook_backs_up_three_adapters(self):
        with open(PLAYBOOK) as playbook, open(os.path.join(SOURCE, "docs", "fleet.md")) as page:
            self.assertIn(playbook.read(), page.read(), "docs/fleet.md shows the playbook as it is")

        adapters = [self.simulator() for _ in range(3)]
        password_file = self.path("password")
        with open(password_file, "w") as out:
            out.write(PASSWORD + "\n")
        inventory = self.path("inventory.ini")
        with open(inventory, "w") as out:
            out.write("[rq880_adapters]\n")
            for index, adapter in enumerate(adapters):
                out.write("lab-%d rq880_adapter=%s\n" % (index + 1, adapter.address))
            out.write("\n[rq880_adapters:vars]\nrq880_password_file=%s\n" % password_file)
            out.write("\n[site]\nlocalhost ansible_connection=local ansible_python_interpreter=/usr/bin/python3\n")
        home = self.path("home")
        os.makedirs(home)
        config = self.path("ansible.cfg")
        open(config, "w").close()
        env = self.environment(
            HOME=home, LC_ALL="C.UTF-8", ANSIBLE_CONFIG=config, ANSIBLE_LOCAL_TEMP=self.path("ansible-local"),
            ANSIBLE_REMOTE_TEMP=self.path("ansible-remote"), ANSIBLE_NOCOLOR="1", ANSIBLE_RETRY_FILES_ENABLED="0",
            ANSIBLE_PYTHON_INTERPRETER="/usr/bin/python3", ANSIBLE_COLLECTIONS_PATH=self.path("collections"),
            ANSIBLE_ROLES_PATH=self.path("roles"), ANSIBLE_GALAXY_CACHE_DIR=self.path("galaxy"))
        collected = self.path("collected")
        result = subprocess.run(
            ["ansible-playbook", "-i", inventory, PLAYBOOK, "-e", "rq880=" + self.program,
             "-e", "rq880_work=" + self.path("site"), "-e", "rq880_collect=" + collected],
            env=env, capture_output=True, text=True, timeout=280, cwd=self.temp)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertRegex(result.stdout, r"lab-1 +: ok=\d+ +changed=\d+ +unreachable=0 +failed=0")
        date = time.strftime("%Y-%m-%d", time.gmtime())
        for index, adapter in enumerate(adapters):
            archive = os.path.join(collected, "lab-%d" % (index + 1), date + ".zip")
            members = self.zip_members(archive)
            self.assertEqual(members["QRB.o"], self.tree(adapter.root)["QRB.o"])


if __name__ == "__main__":
    main()
