"""Reading the environments that quorlan_environments exports.

Each is a TSPLIB file of TYPE TSP with EDGE_WEIGHT_TYPE EXPLICIT, its
integer weights as FULL_MATRIX or LOWER_DIAG_ROW, and one COMMENT line of
key=value words telling where the weights come from (the instance and its
SHA-256, the change degree, the environment, the program's version and
commit, and weights_sha256: the SHA-256 of the weights written as
LOWER_DIAG_ROW rows, one blank between numbers and a line feed after each
row). read_environment checks the weights against that checksum.
"""

import hashlib

from quorlan_tools.failures import Failed


class EnvironmentFileError(Failed):
    """An exported environment that cannot be read or disagrees with its checksum."""


class Environment:
    """One exported environment: its provenance and its symmetric weights."""

    def __init__(self, path, provenance, weights):
        self.path = path
        self.provenance = provenance          # the COMMENT's key=value words
        self.weights = weights                # [i][j], ints, symmetric, zero diagonal
        self.cities = len(weights)
        self.index = int(provenance["environment"])
        self.weights_sha256 = provenance["weights_sha256"]


def weights_sha256(weights):
    """The checksum quorlan_environments writes for these weights."""
    text = "".join(" ".join(str(weights[i][j]) for j in range(i + 1)) + "\n"
                   for i in range(len(weights)))
    return hashlib.sha256(text.encode()).hexdigest()


def tour_length(weights, tour):
    """Sum of the weights of a closed tour's edges (the per-edge length)."""
    return sum(weights[tour[k - 1]][tour[k]] for k in range(len(tour)))


def read_environment(path):
    try:
        with open(path) as file:
            lines = file.read().split("\n")
    except OSError as error:
        raise EnvironmentFileError(f"{path}: cannot read: {error.strerror}") from None
    header = {}
    provenance = {}
    numbers = []
    in_section = False
    for line in lines:
        text = line.strip()
        if in_section:
            if text == "EOF":
                break
            numbers.extend(text.split())
        elif text == "EDGE_WEIGHT_SECTION":
            in_section = True
        elif ":" in text:
            key, value = (part.strip() for part in text.split(":", 1))
            header[key] = value
            if key == "COMMENT":
                provenance = dict(word.split("=", 1) for word in value.split() if "=" in word)
    for key, wanted in (("TYPE", "TSP"), ("EDGE_WEIGHT_TYPE", "EXPLICIT")):
        if header.get(key) != wanted:
            raise EnvironmentFileError(f"{path}: {key} is not {wanted}")
    for key in ("environment", "weights_sha256", "instance_sha256", "change_degree"):
        if key not in provenance:
            raise EnvironmentFileError(f"{path}: the COMMENT line has no {key}; "
                                       "not a file of quorlan_environments")
    try:
        n = int(header.get("DIMENSION", ""))
        values = [int(number) for number in numbers]
    except ValueError:
        raise EnvironmentFileError(f"{path}: DIMENSION or a weight is not a whole number") from None
    form = header.get("EDGE_WEIGHT_FORMAT")
    weights = [[0] * n for _ in range(n)]
    if form == "FULL_MATRIX" and len(values) == n * n:
        for i in range(n):
            weights[i] = values[i * n:(i + 1) * n]
    elif form == "LOWER_DIAG_ROW" and len(values) == n * (n + 1) // 2:
        at = 0
        for i in range(n):
            for j in range(i + 1):
                weights[i][j] = weights[j][i] = values[at]
                at += 1
    else:
        raise EnvironmentFileError(f"{path}: {len(values)} weights do not make a {form} of {n} cities")
    if weights_sha256(weights) != provenance["weights_sha256"]:
        raise EnvironmentFileError(f"{path}: the weights do not match the file's weights_sha256")
    return Environment(path, provenance, weights)
