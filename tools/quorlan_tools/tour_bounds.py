"""Tours and bounds without a solver, for references that are not proven:
a nearest-neighbour tour, 2-opt, and the Held-Karp 1-tree lower bound.
None of them is ever taken for an optimum on its own: a tour is optimal
only where a bound meets it."""


def two_opt(weights, tour):
    """A tour no 2-opt move shortens (first improvement, scan order fixed)."""
    n = len(tour)
    tour = list(tour)
    improved = True
    while improved:
        improved = False
        for a in range(n - 1):
            for b in range(a + 2, n if a > 0 else n - 1):
                p, q, r, s = tour[a], tour[a + 1], tour[b], tour[(b + 1) % n]
                if weights[p][r] + weights[q][s] < weights[p][q] + weights[r][s]:
                    tour[a + 1:b + 1] = reversed(tour[a + 1:b + 1])
                    improved = True
    return tour


def held_karp_bound(weights, upper, rounds=None):
    """A lower bound on every tour's length: the Held-Karp 1-tree bound.

    For any city penalties p, the cheapest 1-tree under the weights
    w[i][j] + p[i] + p[j], less twice the penalties' sum, is at most any
    tour's length; the penalties only tighten it (subgradient steps towards
    degree 2). Weights and penalties are integers in units of 1/64, so the
    bound is exact arithmetic whatever the steps.
    """
    n = len(weights)
    scale = 64
    penalty = [0] * n
    best = 0
    step_factor = 2.0
    rounds = rounds if rounds is not None else max(50, min(300, 30000 // n))
    for _ in range(rounds):
        cost = [[scale * weights[i][j] + penalty[i] + penalty[j] for j in range(n)] for i in range(n)]
        # Prim's tree on cities 1..n-1, then city 0's two cheapest edges.
        degree = [0] * n
        total = 0
        inside = [False] * n
        key = [None] * n
        parent = [-1] * n
        key[1] = 0
        for _ in range(n - 1):
            city = min((c for c in range(1, n) if not inside[c] and key[c] is not None), key=lambda c: key[c])
            inside[city] = True
            total += key[city]
            if parent[city] >= 0:
                degree[city] += 1
                degree[parent[city]] += 1
            row = cost[city]
            for other in range(1, n):
                if not inside[other] and (key[other] is None or row[other] < key[other]):
                    key[other], parent[other] = row[other], city
        first, second = sorted(range(1, n), key=lambda c: cost[0][c])[:2]
        total += cost[0][first] + cost[0][second]
        degree[0] = 2
        degree[first] += 1
        degree[second] += 1
        value = total - 2 * sum(penalty)
        best = max(best, -(-value // scale))
        gradient = [d - 2 for d in degree]
        norm = sum(g * g for g in gradient)
        if norm == 0 or best >= upper:
            break
        step = max(1, int(step_factor * (scale * upper - value) / norm))
        penalty = [p + step * g for p, g in zip(penalty, gradient)]
        step_factor *= 0.97
    return best


def nearest_neighbour_tour(weights):
    n = len(weights)
    tour, left = [0], set(range(1, n))
    while left:
        row = weights[tour[-1]]
        city = min(left, key=lambda c: (row[c], c))
        left.remove(city)
        tour.append(city)
    return tour
