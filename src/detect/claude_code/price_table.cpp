/*
 * Holds the built-in per-model price rows and turns one response's token counts into dollars,
 * choosing a row by the longest row id that prefixes the model name.
 */
#include "detect/claude_code/price_table.h"

namespace brevolin {

const std::array<ModelPrice, 11> PRICE_TABLE = {{
    {"claude-fable-5-1", 0.25, std::nullopt, 10, 50},
    {"claude-fable-5", std::nullopt, std::nullopt, 10, 50},
    {"claude-mythos-5-1", 0.25, std::nullopt, 10, 50},
    {"claude-mythos-5", std::nullopt, std::nullopt, 10, 50},
    {"claude-opus-5", std::nullopt, std::nullopt, 5, 25},
    {"claude-opus-4-8", std::nullopt, std::nullopt, 5, 25},
    {"claude-opus-4-7", std::nullopt, std::nullopt, 5, 25},
    {"claude-opus-4-6", std::nullopt, std::nullopt, 5, 25},
    {"claude-sonnet-5", std::nullopt, std::nullopt, 2, 10},
    {"claude-sonnet-4-6", std::nullopt, std::nullopt, 3, 15},
    {"claude-haiku-4-5", std::nullopt, std::nullopt, 1, 5},
}};

std::optional<ModelPrice> lookup_model_price(std::string_view model) {
  if (model.empty() || model.front() == '<') return std::nullopt;
  const ModelPrice* best = nullptr;
  for (const auto& row : PRICE_TABLE) {
    // Only a strictly longer match replaces the current best, so among rows whose ids both prefix
    // the model, the more specific one wins regardless of table order.
    if (model.starts_with(row.id) && (!best || row.id.size() > best->id.size())) best = &row;
  }
  if (!best) return std::nullopt;
  return *best;
}

double usage_cost(const ModelPrice& p, const TokenCounts& u) {
  const double m = 1'000'000.0;
  // Each count is divided by a million and then multiplied by the per-million price: 2,000,000
  // input tokens at 5 give 10 dollars.
  return (static_cast<double>(u.input) / m * p.input +
          static_cast<double>(u.output) / m * p.output) +
         static_cast<double>(u.cache_read) / m * p.cache_read.value_or(0.1 * p.input) +
         static_cast<double>(u.cache_write) / m * p.cache_write.value_or(1.25 * p.input);
}

}  // namespace brevolin
