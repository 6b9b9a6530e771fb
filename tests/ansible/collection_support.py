"""The collection rq880.adapters (ansible/) built and installed as a user would
(`ansible-galaxy collection build`, then `install` into a private collections
path), and ansible-playbook run with the local connection against simulated
adapters on 127.0.0.1. Ansible's settings, temporary files and HOME stay in the
test's own folder; results are read from the json callback."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
from cli_support import PASSWORD, SOURCE, CliTestCase  # noqa: E402,F401

COLLECTION_SOURCE = os.path.join(SOURCE, "ansible")
ANSIBLE_SETTINGS = ("ANSIBLE_", "DEFAULT_")
CALLBACKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "callback_plugins")


def ansible_environment(home, **extra):
    """Ansible's settings for a run, everything it writes under home."""
    env = {key: value for key, value in os.environ.items() if not key.startswith(ANSIBLE_SETTINGS)}
    config = os.path.join(home, "ansible.cfg")
    if not os.path.exists(config):
        os.makedirs(home, exist_ok=True)
        open(config, "w").close()
    env.update(HOME=home, LC_ALL="C.UTF-8", ANSIBLE_CONFIG=config, ANSIBLE_LOCAL_TEMP=os.path.join(home, "local"),
               ANSIBLE_REMOTE_TEMP=os.path.join(home, "remote"), ANSIBLE_NOCOLOR="1",
               ANSIBLE_RETRY_FILES_ENABLED="0", ANSIBLE_PYTHON_INTERPRETER="/usr/bin/python3",
               ANSIBLE_ROLES_PATH=os.path.join(home, "roles"), ANSIBLE_GALAXY_CACHE_DIR=os.path.join(home, "galaxy"),
               ANSIBLE_HOST_KEY_CHECKING="0")
    env.update(extra)
    return env


class InstalledCollection:
    """The collection built from ansible/ into a tarball and installed from it
    into a collections path of its own; remove() takes both away."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="rq880-collection-")
        self.home = os.path.join(self.folder, "home")
        self.path = os.path.join(self.folder, "collections")
        env = ansible_environment(self.home)
        built = os.path.join(self.folder, "built")
        subprocess.run(["ansible-galaxy", "collection", "build", COLLECTION_SOURCE, "--output-path", built],
                       env=env, check=True, capture_output=True, text=True, timeout=120)
        tarballs = os.listdir(built)
        if len(tarballs) != 1:
            raise RuntimeError("ansible-galaxy built %r" % tarballs)
        self.tarball = os.path.join(built, tarballs[0])
        subprocess.run(["ansible-galaxy", "collection", "install", "--offline", "-p", self.path, self.tarball],
                       env=env, check=True, capture_output=True, text=True, timeout=120)
        self.root = os.path.join(self.path, "ansible_collections", "rq880", "adapters")

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class PlaybookRun:
    """What one ansible-playbook run reported: its exit status and output, and
    the task results its callback rq880_results wrote down."""

    def __init__(self, completed, results_file):
        self.rc = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.records = []
        if os.path.exists(results_file):
            with open(results_file, encoding="utf-8") as results:
                self.records = [json.loads(line) for line in results]

    def results(self, task):
        """The results of the task of that name, by host, with failed true
        for a failed one (Ansible keeps that word out of what callbacks get);
        a host that never ran it is absent."""
        return {record["host"]: dict(record["result"], failed=record["status"] == "failed")
                for record in self.records if record.get("task") == task}

    def stats(self):
        """The recap, by host; a host that never ran is absent."""
        return next((record["stats"] for record in self.records if "stats" in record), {})

    def describe(self):
        return "ansible-playbook ended with %d\n%s\n%s" % (self.rc, self.stdout[-6000:], self.stderr[-3000:])


class CollectionTestCase(CliTestCase):
    """A CliTestCase (private rq880, v1.10.zip, simulators) with the collection
    installed once for the class."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.collection = InstalledCollection()

    @classmethod
    def tearDownClass(cls):
        cls.collection.remove()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.password_file = self.path("password")
        with open(self.password_file, "w") as out:
            out.write(PASSWORD + "\n")

    def ansible_env(self, **extra):
        env = self.environment()
        env.pop("RQ880_PASSWORD")
        env.update(ansible_environment(self.path("ansible-home"), ANSIBLE_COLLECTIONS_PATH=self.collection.path,
                                       ANSIBLE_CALLBACK_PLUGINS=CALLBACKS, ANSIBLE_CALLBACKS_ENABLED="rq880_results",
                                       PYTHONDONTWRITEBYTECODE="1"))
        for key, value in extra.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def inventory(self, groups):
        """An inventory (JSON, which Ansible reads as YAML): groups maps each
        group to its hosts, each host to its variables. The controller, as
        the site host, is in the group site."""
        path = self.path("inventory-%d.json" % len(os.listdir(self.temp)))
        content = {group: {"hosts": hosts} for group, hosts in groups.items()}
        content.setdefault("site", {"hosts": {"localhost": {"ansible_connection": "local"}}})
        with open(path, "w") as out:
            json.dump(content, out, indent=1)
        return path

    def adapter_vars(self, adapter, **more):
        """The variables of a host that is one adapter, run on the controller."""
        variables = dict(ansible_connection="local", rq880_adapter=adapter.address,
                         rq880_password_file=self.password_file)
        variables.update(more)
        return variables

    def playbook(self, text_or_path, inventory, *args, env=None):
        path = text_or_path
        if "\n" in text_or_path:
            path = self.path("playbook-%d.yml" % len(os.listdir(self.temp)))
            with open(path, "w") as out:
                out.write(text_or_path)
        results = self.path("results-%d.jsonl" % len(os.listdir(self.temp)))
        env = dict(env or self.ansible_env(), RQ880_TEST_RESULTS=results)
        completed = subprocess.run(
            ["ansible-playbook", "-i", inventory, path, "-e", "rq880=" + self.program,
             "-e", "rq880_package=" + self.package, *args],
            env=env, capture_output=True, text=True, timeout=240, cwd=self.temp)
        return PlaybookRun(completed, results)
