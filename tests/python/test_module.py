"""What the module says about itself: its version, the kernel's path and its type stubs."""

import ast
import inspect
import os

import brennoquax as bqx
from conftest import SOURCE

PATHS = {"scalar", "portable", "avx2", "wideScalar", "wideSse41", "wideSse2", "wideAvx2",
         "wideAvx512", "wideArm"}


def test_version_is_the_project_version():
    # The project's version as the build gives it (ctest sets it), in the form 1.2.3.
    assert bqx.__version__ == os.environ.get("BQX_VERSION", bqx.__version__)
    assert [part.isdigit() for part in bqx.__version__.split(".")] == [True] * 3


def test_kernel_path_names_a_path_of_the_kernel():
    assert bqx.kernel_path() in PATHS and bqx.kernel_path(1) in PATHS
    assert bqx.kernel_path(10**12) == bqx.kernel_path()


def test_stubs_and_signatures_cover_every_function():
    stubs = ast.parse((SOURCE / "python/brennoquax/_brennoquax.pyi").read_text())
    stubbed = {node.name for node in stubs.body if isinstance(node, ast.FunctionDef)}
    stubbed |= {node.target.id for node in stubs.body if isinstance(node, ast.AnnAssign)}
    public = set(bqx.__all__)
    assert public <= stubbed, public - stubbed
    for name in public:
        function = getattr(bqx, name)
        if callable(function):
            assert "fl" in inspect.signature(function).parameters or name == "kernel_path", name
