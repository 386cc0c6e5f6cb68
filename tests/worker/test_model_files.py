"""The worker looks for exactly the model files the application installs."""

import ast
import unittest

from worker_harness import SCRIPT, model_files_array


def worker_model_files():
    """The worker's MODEL_FILES as its script writes it, read without running it."""
    tree = ast.parse(SCRIPT.read_text(encoding="utf-8"), filename=str(SCRIPT))
    for node in tree.body:
        if isinstance(node, ast.Assign) and any(isinstance(target, ast.Name) and target.id == "MODEL_FILES" for target in node.targets):
            return ast.literal_eval(node.value)
    raise AssertionError(f"no MODEL_FILES in {SCRIPT}")


class ModelFileListTest(unittest.TestCase):
    def test_the_worker_checks_the_files_the_application_downloads_in_its_order(self):
        _, application = model_files_array()
        self.assertEqual(worker_model_files(), application)

    def test_the_application_array_holds_as_many_names_as_it_declares(self):
        # A shorter list would leave empty names at the end of the array.
        declared, names = model_files_array()
        self.assertEqual(len(names), declared)
        self.assertNotIn("", names)


if __name__ == "__main__":
    unittest.main()
