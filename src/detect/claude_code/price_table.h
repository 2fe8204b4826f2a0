// Built-in model prices, in US dollars per million tokens.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevolin {

struct ModelPrice {
  std::string_view id;
  std::optional<double> cache_read;
  std::optional<double> cache_write;
  double input = 0;
  double output = 0;
};

extern const std::array<ModelPrice, 11> PRICE_TABLE;

// The row whose id is the longest prefix of the model id; none for "", "<…" or no prefix.
std::optional<ModelPrice> lookup_model_price(std::string_view model);

struct TokenCounts {
  std::uint64_t input = 0;
  std::uint64_t output = 0;
  std::uint64_t cache_read = 0;
  std::uint64_t cache_write = 0;
};

// Dollars for one response's usage; cache prices default to 0.1× and 1.25× the input price.
double usage_cost(const ModelPrice& price, const TokenCounts& usage);

}  // namespace brevolin
