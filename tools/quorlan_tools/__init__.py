"""The researcher tools of quorlan, as one package; each command in tools/
is a thin entry point over it."""
