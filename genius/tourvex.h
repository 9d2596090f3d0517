// The local search's state, class Tourvex: the linked tour (a circular
// doubly linked ring of elements, one per city, reached through the city
// table's `ptrtourne`), the neighbourhood lists, and the GENI insertion and
// unstringing moves with the US post-optimisation built on them. It owns
// the ring's elements (element_pool) and, while route_copy runs, the
// tracked ring (tracked_ring), both in ring.h. Cities are 1-based; tables
// have table_slots(n) slots, slot 0 unused.
#pragma once

#include <atomic>

#include "genius/candidates.h"
#include "genius/nodral.h"
#include "genius/ring.h"
#include "genius/ring_records.h"

// Cities read from the neighbourhood lists by the removal (slots 1..3).
constexpr int removal_neighbourhood = 3;

// Safety stop of one route_copy call. Float rounding can make a removal and
// a reinsertion that leave the tour as it was sum to a tiny negative value
// that still lowers the running cost, so the same pair of steps could be
// accepted forever; a call stops after this many steps and keeps the best
// tour found. Far above any step count seen in real runs.
constexpr long route_copy_step_bound(int n) { return 1000L * n + 100000L; }

// What is fixed when a Tourvex is built. The program builds every one with
// these defaults; a test that must reach the step bound sets a small one.
struct tourvex_options {
  long (*step_bound)(int n) = route_copy_step_bound;  // route_copy's safety stop for n cities
};

// What the local search tells once per run, whichever of the run's trials
// meets it first. Owned by the run and shared by its trials' Tourvex objects
// (Tourvex::share_notices); a Tourvex given none keeps its own.
struct local_search_notices {
  std::atomic<bool> safety_bound_reported{false};  // the step bound's line was printed
};

// The ring check's diagnostic line (without its line end). numerote_tourne
// only counts its failures; whoever prints the trial's lines prints this
// once per failure, so that it comes out in order with them.
constexpr const char* ring_check_line = "\nWRONG ROUTE ASSIGNMENT ### END OF THE PROGRAM  ";

class Tourvex {
 public:
  explicit Tourvex(const tourvex_options& chosen = {}) : options(chosen) {}
  Tourvex(const Tourvex&) = delete;
  Tourvex& operator=(const Tourvex&) = delete;

  const tourvex_options options;
  tourne t;               // the working tour
  tourne t2;              // a second tour record, unused by the moves
  proxnoeud* p1 = nullptr;  // per city, nearest by cost from the city
  proxnoeud* p2 = nullptr;  // per city, nearest by cost to the city; p1 itself
                            // while the lists are shared (initnneighbour)
  float deltain = 0.0f;   // cost change of the last insertion
  float deltaout = 0.0f;  // cost change of the last removal
  int slots = 0;          // size of every per-city table
  int last_typeajout = 0;     // insertion type (1..4) of the last ajoutx, 0 for the plain insertion
  int last_typeretrait = 0;   // removal type (1..4) of the last oterx, 0 for the plain removal
  long route_copy_steps_last = 0;       // steps of the last route_copy call
  long route_copy_max_steps_seen = 0;   // largest step count of any route_copy call so far
  long route_copy_bound_hits = 0;       // route_copy calls stopped by the step bound
  long rounding_cycle_steps_skipped_last = 0;  // steps the last route_copy call passed over
  int failed_ring_checks = 0;  // numerote_tourne calls that found the ring inconsistent,
                               // since the caller last printed their lines and cleared it
  // Sizes every table for n cities (at least 501 slots); call before use.
  void reserve(int n);
  // Releases every table and element (end of the run).
  void release();

  void initialize();
  // Empties the lists of cities 1..n. The second form also decides, from
  // the matrix that ajoutenoeudprox will be given, whether p2 is p1.
  void initnneighbour(int n);
  void initnneighbour(int n, const FloatMatrix& d);
  void petittourne(int city, coord* g);
  void ajoutenoeudprox(int aj, int n, const FloatMatrix& d);
  void ajoute_a_tourne(int ind, coord* g);
  bool numerote_tourne();
  void ajoutx(int x, int k1, coord* g, const FloatMatrix& d);
  float calculcoutt(const FloatMatrix& d);
  void showroute(int n);
  void route_copy(int n, coord* g, const FloatMatrix& d, double tour);
  void oterx(int x, int k1, coord* g, const FloatMatrix& d);

  // A move in its two halves. The scan only looks: the winning move on the
  // ring as it stands, valued, nothing changed (removal.cpp, insertion.cpp).
  // The move relinks the ring as the record says (x leaves or joins) and
  // notes its value. Both on a tracked ring.
  removal_move best_removal(int x, coord* g, const FloatMatrix& d);
  insertion_move best_insertion(int x, int k1, coord* g, const FloatMatrix& d);
  void apply_removal(const removal_move& m, coord* g);
  void apply_insertion(const insertion_move& m, coord* g);
  // A move's value and type, as the design's deltaout or deltain and the
  // type's number: where they are written, for every move made.
  void note(const removal_move& m);
  void note(const insertion_move& m);

  // The run's notices, in place of this object's own (before the first route_copy).
  void share_notices(local_search_notices& run_notices) { notices_ = &run_notices; }

  // Elements alive now on the working ring.
  int live_elements() const { return pool_.live(); }

  // The ring as the moves name it (ring.h): the city after c, the rank the
  // scans compare, whether the links run against the ring just now, and
  // each city's place as the tracked scans read it.
  int next_city(int c, const coord* g) const { return next_on_ring(c, g, ring_.links_reversed()); }
  long long rank(int c) const { return ring_.rank(c); }
  bool links_reversed() const { return ring_.links_reversed(); }
  const city_place& place(int c) const { return ring_.place(c); }

  // The tracked ring of route_copy, a step at a time: begin on a consistent
  // ring, then after each removal and insertion keep the step or undo it.
  // oterx and ajoutx called outside route_copy track the ring for their
  // one move.
  void begin_tracking(coord* g, const FloatMatrix& d) { ring_.begin(g, d); }
  void keep_step() { ring_.keep(); }
  void undo_step() { ring_.undo(); }
  // A step whose insertion `m` was scanned but not applied is taken back:
  // the removal undone and x's element taken from the pool again, leaving
  // the state that apply_insertion(m) and then undo_step leave
  // (post_optimisation.cpp).
  void undo_unrelinked_step(const insertion_move& m, coord* g);
  void end_tracking() { ring_.end(); }  // numbered again (ranks stale until numbered)
  // One step of route_copy on the tracked ring: x removed and put back, the
  // step kept when it lowers the running cost `exc` (then lowered), else
  // taken back. Whether it was kept.
  bool us_step(int x, float& exc, coord* g, const FloatMatrix& d);

 private:
  template <direction D>
  removal_move scan_removal(int x, coord* g, const FloatMatrix& d);
  template <direction D>
  insertion_move scan_insertion(int x, int k1, coord* g, const FloatMatrix& d);
  void discard_ring();  // every working element back to the pool at once

  element_pool pool_;       // the working ring's elements
  tracked_ring ring_{t};    // ranks, log and direction of the working ring while tracked

  proxnoeud* p2_own_ = nullptr;  // p2's own table, used while the lists are not shared
  // The lists' gates (list_gates.h), per city, for p1 and p2_own_; those
  // of cities 1..gated_cities_ are current (set by initnneighbour, kept by
  // the offers that go through them, cleared by any other).
  float* p1_gate_ = nullptr;
  float* p2_gate_ = nullptr;
  int gated_cities_ = 0;
  unsigned char* offer_flags_ = nullptr;  // per city, whether its list's offer is made in full
  void reserve_gates();     // for `slots` cities, with reserve
  void release_gates();     // with release
  void empty_lists(int n);  // of cities 1..n, their gates too
  // The offers of city a (1-based) to the lists of cities 1..n: every one
  // made in full, or screened by the gates first (lists shared, or apart).
  void offer_in_full(int a, int n, const FloatMatrix& d);
  void offer_shared_through_gates(int a, int n, const FloatMatrix& d);
  void offer_apart_through_gates(int a, int n, const FloatMatrix& d);
  local_search_notices own_notices_;
  local_search_notices* notices_ = &own_notices_;
  int* seen_ = nullptr;          // numerote_tourne's local flags
  int* flags_block_ = nullptr;   // t.noeudinterne with one guard slot before it
};

// The design's ring primitives on the working ring, whose links run
// forward: constant time, inline.
inline int suiv(int a, coord* g) { return along<direction::with_links>::next(g[a].ptrtourne)->noeud; }
inline int prec(int a, coord* g) { return along<direction::with_links>::prev(g[a].ptrtourne)->noeud; }
inline int ordre(int a, coord* g) { return g[a].ptrtourne->rang; }
inline void chemin(int n1, int n2, coord* g) {
  g[n1].ptrtourne->prochain = g[n2].ptrtourne;
  g[n2].ptrtourne->precedent = g[n1].ptrtourne;
}
// Reverses the forward stretch from `arrive` to `depart` so that it runs
// forward from `depart` to `arrive`; the prochain of `arrive` and the
// precedent of `depart` are left for the caller to set with chemin.
void inverse(int depart, int arrive, coord* g);
