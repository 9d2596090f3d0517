#!/usr/bin/env python3
"""Writes a random uniform instance: n cities with integer coordinates drawn
uniformly in [0, 10000) from a fixed seed, in the bundled instances' format.

    bench/random_uniform_instance.py 3000 > uniform3000.tsp
"""
import random
import sys


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    rng = random.Random(seed)
    out = [f"NAME : uniform{n}", "TYPE : TSP", f"DIMENSION : {n}",
           "EDGE_WEIGHT_TYPE : EUC_2D", "NODE_COORD_SECTION"]
    for i in range(1, n + 1):
        out.append(f"{i} {rng.randrange(10000)} {rng.randrange(10000)}")
    out.append("EOF")
    print("\n".join(out))


if __name__ == "__main__":
    main()
