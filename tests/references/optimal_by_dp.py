"""Optimal tours of small instances by dynamic programming over subsets
(Held and Karp's recursion): the plain form the references must equal."""


def optimal_tour(weights):
    """(length, tour from city 0) of a shortest closed tour; 2^(n-1) n^2 steps."""
    n = len(weights)
    full = 1 << (n - 1)
    # best[S][j]: shortest path from city 0 through the cities of S (bit
    # c - 1 for city c), ending at city j of S.
    best = [dict() for _ in range(full)]
    for j in range(1, n):
        best[1 << (j - 1)][j] = (weights[0][j], 0)
    for subset in range(1, full):
        for j, (length, _) in list(best[subset].items()):
            for k in range(1, n):
                bit = 1 << (k - 1)
                if subset & bit:
                    continue
                candidate = length + weights[j][k]
                known = best[subset | bit].get(k)
                if known is None or candidate < known[0]:
                    best[subset | bit][k] = (candidate, j)
    length, last = min((path + weights[j][0], j) for j, (path, _) in best[full - 1].items())
    tour, subset, city = [], full - 1, last
    while city != 0:
        tour.append(city)
        previous = best[subset][city][1]
        subset &= ~(1 << (city - 1))
        city = previous
    return length, [0] + tour[::-1]
