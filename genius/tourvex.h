// The local search's linked tour: a circular doubly linked ring of elements,
// one per city, reached through the city table's `ptrtourne`, with the
// neighbourhood lists and the GENI insertion / unstringing moves built on it.
// Cities are 1-based; tables have table_slots(n) slots, slot 0 unused.
#pragma once

#include <atomic>
#include <cmath>

#include "genius/move_records.h"
#include "genius/nodral.h"
#include "genius/ring_records.h"
#include "genius/walk_pruning.h"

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
  int last_typeajout = 0;     // insertion type (1..4) of the last ajoutx, 0 for the fallback
  long route_copy_steps_last = 0;       // steps of the last route_copy call
  long route_copy_max_steps_seen = 0;   // largest step count of any route_copy call so far
  long route_copy_bound_hits = 0;       // route_copy calls stopped by the step bound
  long rounding_cycle_steps_skipped_last = 0;  // steps the last route_copy call passed over
  int last_typeretrait = 0;   // removal type (1..4) of the last oterx, 0 for the fallback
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

  // The scans alone: the winning move on the ring as it stands, nothing changed.
  removal_move best_removal(int x, coord* g, const FloatMatrix& d);
  insertion_move best_insertion(int x, int k1, coord* g, const FloatMatrix& d);
  // The scans over a view of the ring (ring_view.h).
  template <class View>
  removal_move scan_removal(const View& ring, int x, coord* g, const FloatMatrix& d);
  template <class View>
  insertion_move scan_insertion(const View& ring, int x, int k1, coord* g, const FloatMatrix& d);
  // The moves alone: relink the ring as the record says (x leaves or joins).
  void apply_removal(const removal_move& m, coord* g, const FloatMatrix& d);
  void apply_insertion(const insertion_move& m, coord* g, const FloatMatrix& d);
  // The deltain that apply_insertion sets for this record, on the ring as it stands.
  float insertion_deltain(const insertion_move& m, coord* g, const FloatMatrix& d) const;

  // The run's notices, in place of this object's own (before the first route_copy).
  void share_notices(local_search_notices& run_notices) { notices_ = &run_notices; }

  // Elements alive now on the working ring.
  int live_elements() const { return pool_live_; }

  // How ranks are kept. The moves run only on a tracked ring: route_copy
  // tracks it for all its steps, oterx and ajoutx called outside it for
  // their one move.
  enum class ring_state {
    numbered,  // ranks 1..count from the entry, as numerote_tourne writes them
    tracked,   // cyclic ranks kept by each move over what it changed, every
               // change logged so that a step can be taken back
  };
  ring_state state() const { return state_; }
  // The rank the scans compare: along the ring its values increase, wrapping
  // once; only their cyclic order is read.
  long long rank(int c) const { return reversed_ ? -place_[c].rank : place_[c].rank; }
  // The city after c on the ring. While tracked, the elements' links may
  // run against the ring (ring_orientation.cpp); otherwise this is suiv.
  int next_city(int c, const coord* g) const {
    const tourneelem* const e = g[c].ptrtourne;
    return (reversed_ ? e->precedent : e->prochain)->noeud;
  }
  // Whether the elements' prochain links (and the per-city next, and the
  // ranks' order) run against the ring just now.
  bool links_reversed() const { return reversed_; }

  // Per city: its rank and, while tracked, the cities after and before it
  // along the links (against the ring while links_reversed).
  struct city_place {
    long long rank;
    int next;
    int prev;
  };
  const city_place& place(int c) const { return place_[c]; }  // as the tracked scans read it

  // The tracked ring of route_copy, a step at a time: begin on a consistent
  // ring, then after each removal and insertion keep the step or undo it.
  void begin_tracking(coord* g, const FloatMatrix& d);
  void keep_step(coord* g);                      // the step's changes stay
  void undo_step();                              // the step's changes are taken back
  // A step whose insertion `m` was scanned but not applied is taken back:
  // the removal undone and x's element taken from the pool again, leaving
  // the state that apply_insertion(m) and then undo_step leave
  // (post_optimisation.cpp).
  void undo_unrelinked_step(const insertion_move& m, coord* g, const FloatMatrix& d);
  void end_tracking();  // numbered again (ranks stale until numbered)
  // One step of route_copy on the tracked ring: x removed and put back, the
  // step kept when it lowers the running cost `exc` (then lowered), else
  // taken back. Whether it was kept.
  bool us_step(int x, float& exc, coord* g, const FloatMatrix& d);

 private:
  // Working-ring elements come from blocks that are never freed before
  // release(); a stack of released elements is reused first, so no step
  // allocates once the blocks cover the largest ring seen.
  tourneelem* create_element();
  void release_element(tourneelem* e);
  void discard_ring();     // releases every working element at once
  // apply_insertion's plain insertion of m.x, whose element is px.
  void insert_plain(const insertion_move& m, tourneelem* px, coord* g);
  void grow_pool();

  // The ring primitives every move goes through (ring_tracking.cpp), on the
  // tracked ring: each logs what it overwrites. They name cities in ring order;
  // while the links run against the ring, each does its mirror image on
  // the links (ring_orientation.cpp), the _on_links forms.
  void link(int a, int b, coord* g);            // b comes right after a
  // As inverse. With ranks_follow, the stretch also takes its
  // own ranks in reverse order, so it still holds the same set of ranks
  // along the ring: a move whose reversed stretches stay where they were
  // needs no other ranks for them.
  void reverse(int depart, int arrive, coord* g, bool ranks_follow = false);
  // After a move: the ranks of the cities now between `before` and `after`
  // (exclusive) are made to increase again, from the ranks free between
  // those two.
  void rank_between(int before, int after, coord* g);
  void rank_whole_ring();                  // tracked ranks spread evenly from the entry
  // The ranks a stretch from `first` forward to `last` spans: with ranks
  // spread evenly, in proportion to its length. A move that shifts a
  // stretch past others can keep the ranks of either of two stretches and
  // renumbers the rest: it keeps the longer, by this measure.
  long long rank_extent(int first, int last) const;
  // Of two stretches `first1`..`last1` and `first2`..`last2` whose ranks
  // still increase after a move, keeps the longer's ranks and ranks the
  // rest of the ring anew.
  void keep_longer_stretch(int first1, int last1, int first2, int last2, coord* g);
  void link_on_links(int a, int b, coord* g);
  void reverse_on_links(int depart, int arrive, coord* g, bool ranks_follow);
  void reverse_against_links(int depart, int arrive, coord* g, bool ranks_follow);
  void ranks_back_to_front(int count);  // of the cities in stretch_[0, count)
  void rank_between_on_links(int before, int after, coord* g);
  long long rank_extent_on_links(int first, int last) const;

  // The links' orientation (ring_orientation.cpp). A stretch reversed in
  // place on the closed ring, from `first` forward to `last`, as the
  // reversal of the rest of the ring with the orientation turned when the
  // rest is shorter; the removal relinked that way; the links made to run
  // with the ring again (end of tracking).
  void reverse_in_place(int first, int last, coord* g);
  void apply_removal_in_place(const removal_move& m, coord* g);
  void links_with_the_ring();
  bool reversed_ = false;       // the links run against the ring
  bool step_reversed_ = false;  // reversed_ when the step began (undo_step sets it back)

  // The bound of a search on the ring as it stands (walk_pruning.h), from
  // the tracked totals, with what its edges allow of identity walks
  // (walk_pruning.h); and those totals summed along the ring (false: the
  // ring is not one consistent cycle, and nothing is bounded).
  walk_reach search_reach() const;
  bool ring_totals(const coord* g, double& spread, double& weight, identity_summary* identity) const;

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
  ring_state state_ = ring_state::numbered;
  city_place* place_ = nullptr;  // per city
  int* seen_ = nullptr;          // numerote_tourne's local flags
  int* stretch_ = nullptr;       // the cities a reversal or a re-ranking goes over, in ring order
  int* flags_block_ = nullptr;   // t.noeudinterne with one guard slot before it

  // The step's log while tracked: each element's links and each city's
  // rank before their first change (later entries are undone first).
  struct link_change {
    tourneelem* e;
    tourneelem* prochain;
    tourneelem* precedent;
    float entering, leaving;
    int next, prev;  // the city's place beside it
  };
  struct rank_change {
    int city;
    long long label;
  };
  link_change* link_log_ = nullptr;
  rank_change* rank_log_ = nullptr;
  long link_logged_ = 0, link_capacity_ = 0;
  long rank_logged_ = 0, rank_capacity_ = 0;
  void log_link(tourneelem* e);
  void log_rank(int c);
  // Upper bounds of the ring's sum |b - a| and sum |a| + |b| while tracked:
  // those of the best ring, plus every edge the step has linked since.
  double base_spread_ = 0.0, base_weight_ = 0.0;
  double added_spread_ = 0.0, added_weight_ = 0.0;
  double weight_summed_ = 0.0;        // base_weight_ when last summed along the ring
  double weight_since_summed_ = 0.0;  // the kept steps' added weight since then
  // What the edges allow of identity walks (walk_pruning.h): those of the
  // first ring and of every step since tracking began, plus the step's own.
  identity_summary base_identity_, added_identity_;
  bool base_valid_ = false;
  FloatMatrix tracked_d_;

  tourneelem** blocks_ = nullptr;  // element blocks, block_size_ elements each
  int block_count_ = 0;
  int block_size_ = 0;
  int current_block_ = 0;  // block the next fresh element comes from
  int block_used_ = 0;     // fresh elements handed out of current_block_
  tourneelem** free_ = nullptr;  // released elements, reused first
  int free_count_ = 0;
  int pool_live_ = 0;
};

// Constant-time ring primitives, inline: the scans and cost walks of the
// moves call them at every step.
inline int suiv(int a, coord* g) { return g[a].ptrtourne->prochain->noeud; }
inline int prec(int a, coord* g) { return g[a].ptrtourne->precedent->noeud; }
inline int ordre(int a, coord* g) { return g[a].ptrtourne->rang; }
inline void chemin(int n1, int n2, coord* g) {
  g[n1].ptrtourne->prochain = g[n2].ptrtourne;
  g[n2].ptrtourne->precedent = g[n1].ptrtourne;
}
// Reverses the forward stretch from `arrive` to `depart` so that it runs
// forward from `depart` to `arrive`; the prochain of `arrive` and the
// precedent of `depart` are left for the caller to set with chemin.
void inverse(int depart, int arrive, coord* g);

