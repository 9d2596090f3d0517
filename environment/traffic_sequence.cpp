#include "environment/traffic_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "driver/random.h"
#include "environment/candidate_lists.h"
#include "environment/instance.h"
#include "environment/matrix.h"
#include "environment/triangle_build.h"

environment_sequence::environment_sequence(const run_parameters& par, const instance& problem, int nn_depth,
                                           Nodral& table, const sequence_options& options)
    : par_(par),
      draw_from_copy_(options.draw_from_copy && rand_mirror::mirrors_library(static_cast<unsigned>(par.environment_seed))),
      kept_draws_budget_(options.kept_draws_budget),
      cities_(problem.problem_size),
      nn_depth_(nn_depth),
      table_(table),
      stream_(static_cast<unsigned>(par.environment_seed)) {
  const int n = cities_;
  euclidean_ = euclidean_lengths(problem);
  factors_ = generate_2D_matrix_double(n, n);
  // A pair without traffic (factor exactly 1.0) has the weight of its
  // rounded length in every environment, so its power is worked out once:
  // per length, as it depends on nothing else, while the lengths are short
  // enough for a small table (else per pair).
  int shortest = 0, longest = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j <= i; j++) {
      shortest = std::min(shortest, euclidean_[i][j]);
      longest = std::max(longest, euclidean_[i][j]);
    }
  if (shortest >= 0 && longest < free_flow_lengths) {
    free_flow_of_length_.resize(static_cast<std::size_t>(longest) + 1);
    for (int length = 0; length <= longest; length++)
      free_flow_of_length_[static_cast<std::size_t>(length)] = free_flow_power_of(length);
  }
  sort_keys_.resize(static_cast<std::size_t>(n));
  row_factors_.resize(static_cast<std::size_t>(n));
  sort_cities_.resize(static_cast<std::size_t>(n));
  const std::size_t cities = static_cast<std::size_t>(n);
  codes_.resize(cities * (cities + 1) / 2);
  drop_blocks(kept_lists_, cities * static_cast<std::size_t>(nn_depth_) * sizeof(int));
  // Room for the saved stream states of every environment of a trial, so
  // that the saving allocates nothing while the trials run.
  const std::size_t environments =
      static_cast<std::size_t>(par_.max_iterations / (par_.change_speed > 0 ? par_.change_speed : 1)) + 2;
  stream_before_.resize(environments, stream_);
  stream_saved_.resize(environments, false);
  kept_pow_.resize(environments);
  kept_draws_.resize(environments);
  draws_kept_.resize(environments, false);
  draws_too_big_.resize(environments, false);
  pow_kept_.resize(environments, false);
  factor_of_step_.resize(traffic_steps + 1);
  for (int k = 0; k < traffic_steps; k++) factor_of_step_[k] = 1.0 + env_step_value(k, par_.lambda_l, par_.lambda_u);
  factor_of_step_[traffic_steps] = 1.0;  // no traffic
  // Under swaps the stream gives the pairs (from the same start as the
  // traffic draws) and no factor is drawn.
  if (par_.kind_of_change == change_kind::swap)
    swaps_ = std::make_unique<swap_placements>(n, par_.change_degree, static_cast<unsigned>(par_.environment_seed),
                                               draw_from_copy_);
}

environment_sequence::~environment_sequence() {
  for (environment* env : spare_) delete env;
  free_2D_matrix(euclidean_);
  free_2D_matrix(factors_);
  free_2D_matrix(free_flow_power_);
  drop_blocks(kept_lists_, 0);
}

std::shared_ptr<const environment> environment_sequence::at(int index) {
  // Under a cycle of M, environment k is environment k mod M: it is the
  // same object while a trial holds it, and nothing more is drawn.
  if (par_.cycle >= 2) index %= par_.cycle;
  std::lock_guard<std::mutex> hold(lock_);
  if (static_cast<std::size_t>(index) >= live_.size()) live_.resize(static_cast<std::size_t>(index) + 1);
  if (std::shared_ptr<const environment> alive = live_[index].lock()) return alive;
  std::shared_ptr<const environment> built(build(index),
                                           [this](const environment* env) {
                                             give_back(const_cast<environment*>(env));
                                           });
  live_[index] = built;
  return built;
}

void environment_sequence::give_back(environment* env) {
  std::lock_guard<std::mutex> hold(lock_);
  spare_.push_back(env);
}

const packed_draws* environment_sequence::kept_draws_of(int index) const {
  const std::size_t at = static_cast<std::size_t>(index);
  return at < draws_kept_.size() && draws_kept_[at] ? &kept_draws_[at] : nullptr;
}

std::size_t environment_sequence::set_factors(environment& env, int index) {
  // Recorded only while there may be room to keep them, and once.
  const std::size_t at = static_cast<std::size_t>(index);
  const bool keepable = at < draws_kept_.size() && !draws_too_big_[at] && kept_draws_bytes_ < kept_draws_budget_;
  unsigned short* const record = keepable ? codes_.data() : nullptr;
  const std::size_t busy = draw_factors(env, index, record);
  if (record != nullptr) keep_codes(index);
  return busy;
}

void environment_sequence::keep_codes(int index) {
  packed_draws packed = pack_draws(codes_.data(), codes_.size());
  const std::size_t bytes = packed_bytes(packed);
  if (kept_draws_bytes_ + bytes > kept_draws_budget_) {
    draws_too_big_[static_cast<std::size_t>(index)] = true;  // the budget only fills: never
    return;
  }
  kept_draws_bytes_ += bytes;
  kept_draws_[static_cast<std::size_t>(index)] = std::move(packed);
  draws_kept_[static_cast<std::size_t>(index)] = true;
}

std::size_t environment_sequence::draw_factors(environment& env, int index, unsigned short* record) {
  // The draws of the skipped environments only move the stream on.
  auto draw = [&](unsigned short* codes, rand_mirror* stream) {
    return draw_lower_factors(env, par_.change_degree, par_.lambda_l, par_.lambda_u, codes, stream);
  };
  if (draw_from_copy_) {
    if (stream_position_ != index - 1) {
      // Forward from the latest saved state at or before this environment;
      // the state before environment 0 is the stream's start.
      int from = index;
      while (from > 0 && !(from < static_cast<int>(stream_saved_.size()) && stream_saved_[from])) from--;
      stream_ = from == 0 ? rand_mirror(static_cast<unsigned>(par_.environment_seed)) : stream_before_[from];
      for (int skipped = from; skipped < index; skipped++) {
        save_stream_state(skipped);
        draw(nullptr, &stream_);
      }
    }
    save_stream_state(index);
    stream_position_ = index;
    return draw(record, &stream_);
  }
  if (stream_position_ != index - 1) {
    std::srand(static_cast<unsigned>(par_.environment_seed));
    for (stream_position_ = -1; stream_position_ < index - 1; stream_position_++) draw(nullptr, nullptr);
  }
  stream_position_ = index;
  return draw(record, nullptr);
}

template <class Count, class Fill>
void environment_sequence::set_heuristic_power(int index, Count pow_calls, Fill fill) {
  const std::size_t at = static_cast<std::size_t>(index);
  const double beta = par_.beta;
  auto by_pow = [beta](double h) { return std::pow(h, beta); };
  if (at < pow_kept_.size() && pow_kept_[at]) {
    // The kept powers, in the order this build asks for them; past their
    // end (never, as the order is the environment's own) pow again.
    const double* next = kept_pow_[at].data();
    const double* const end = next + kept_pow_[at].size();
    fill([&](double h) { return next < end ? *next++ : std::pow(h, beta); });
    return;
  }
  if (at >= pow_kept_.size() || kept_pow_bytes_ >= kept_power_budget) {
    fill(by_pow);
    return;
  }
  // Counted first, so that the kept powers take one block of their size.
  const std::size_t count = pow_calls();
  const std::size_t bytes = count * sizeof(double);
  if (kept_pow_bytes_ + bytes > kept_power_budget) {
    fill(by_pow);
    return;
  }
  std::vector<double>& taken = kept_pow_[at];
  taken.reserve(count);
  fill([&](double h) {
    const double power = std::pow(h, beta);
    taken.push_back(power);
    return power;
  });
  kept_pow_bytes_ += bytes;
  pow_kept_[at] = true;
}

double environment_sequence::free_flow_power_of(int length) const {
  const double distance = static_cast<double>(length) * 1.0;
  return std::pow(1.0 / (1e-24 + distance), par_.beta);
}

double* const* environment_sequence::free_flow_table() {
  if (free_flow_power_ == nullptr) {
    free_flow_power_ = generate_2D_matrix_double(cities_, cities_);
    for (int i = 0; i < cities_; i++)
      for (int j = 0; j <= i; j++) free_flow_power_[i][j] = free_flow_power_of(euclidean_[i][j]);
  }
  return free_flow_power_;
}

void environment_sequence::save_stream_state(int index) {
  if (index < 0) return;
  const std::size_t at = static_cast<std::size_t>(index);
  if (at >= stream_saved_.size()) {
    stream_saved_.resize(at + 1, false);
    stream_before_.resize(at + 1, stream_);
  }
  if (stream_saved_[at]) return;
  stream_before_[at] = stream_;
  stream_saved_[at] = true;
}

// Each pair once, on the lower triangle, a row at a time, then mirrored
// (triangle_build.h). Kept draws are read a row at a time, just before the
// row is used; drawn ones are drawn first, in the stream's order.
environment* environment_sequence::build(int index) {
  environment* env;
  if (!spare_.empty()) {
    env = spare_.back();
    spare_.pop_back();
  } else {
    env = new environment(cities_, nn_depth_, false);
  }
  env->index = index;
  if (swaps_ != nullptr) {
    build_swapped(*env, index);
    return env;
  }
  env->traffic_factors = factors_;
  const double* const by_length = free_flow_of_length_.empty() ? nullptr : free_flow_of_length_.data();
  const double* const* const free_flow = by_length != nullptr ? nullptr : free_flow_table();
  Nodral* const costs = table_.task == env->cities ? &table_ : nullptr;
  if (costs == nullptr) env->d.symmetric = false;  // not filled here: claim nothing about it
  if (costs != nullptr && !lengths_compared_) {
    // Once: the float costs are then taken from the distances' products.
    table_.compare_lengths(euclidean_);
    lengths_compared_ = true;
  }
  const packed_draws* const kept = kept_draws_of(index);
  const std::size_t drawn_busy = kept != nullptr ? 0 : set_factors(*env, index);
  auto busy = [&] { return kept != nullptr ? busy_pairs(*kept, factor_of_step_.data()) : drawn_busy; };
  set_heuristic_power(index, busy, [&](auto power) {
    if (kept != nullptr) {
      // Into one row's buffer: nothing reads the factors after their row.
      packed_row_reader rows(*kept, factor_of_step_.data());
      double* const buffer = row_factors_.data();
      auto row_factors = [&](int i, const double*& factors, int* columns) {
        factors = buffer;
        return rows.next_row(i, buffer, columns);
      };
      fill_by_triangle(*env, euclidean_, by_length, free_flow, row_factors, costs, sort_keys_.data(), power);
    } else {
      auto row_factors = [&](int i, const double*& factors, int* columns) {
        factors = factors_[i];
        return busy_columns(factors, i, columns);
      };
      fill_by_triangle(*env, euclidean_, by_length, free_flow, row_factors, costs, sort_keys_.data(), power);
    }
  });
  kept_or_computed(kept_lists_, index, env->nn_list[0],
                   [&] { compute_nn_lists(*env, sort_keys_.data(), sort_cities_.data()); });
  env->traffic_factors = nullptr;  // the next build rewrites them
  return env;
}
