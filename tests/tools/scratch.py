"""A test case with a scratch folder of its own, removed after each test."""

import os
import shutil
import tempfile
import unittest


class ScratchCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def path(self, *parts):
        return os.path.join(self.tmp, *parts)
