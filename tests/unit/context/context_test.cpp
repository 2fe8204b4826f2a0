/*
 * Tests fixed parts of the application context. These are the content security policy text, the
 * resolved table of permitted built-in commands, lookup and decompression of embedded page assets,
 * and the windows, update endpoint and version from build_context. Each test calls free functions
 * directly. Only asset_bytes keeps state between calls: it hands back the same decompressed copy
 * on later calls.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "context/asset_table.h"
#include "context/context.h"
#include "context/csp.h"
#include "context/permissions.h"

namespace brevolin {
namespace {

TEST(Csp, SixDirectivesWithHostScripts) {
  EXPECT_EQ(
      content_security_policy(),
      "default-src 'self'; img-src 'self' data: asset:; style-src 'self' 'unsafe-inline'; "
      "font-src 'self' data:; script-src 'self'; connect-src 'self' ipc: http://bridge.localhost");
  // Extra hash sources are added only to script-src; style-src keeps its unsafe-inline as before.
  std::string with = content_security_policy({"'sha256-x'"});
  EXPECT_NE(with.find("script-src 'self' 'sha256-x';"), std::string::npos);
  EXPECT_NE(with.find("style-src 'self' 'unsafe-inline';"), std::string::npos);
  // SHA-256 of the empty text.
  EXPECT_EQ(script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(Permissions, ResolvedTable) {
  // The table size is pinned, so adding or removing a permitted command means updating this count.
  EXPECT_EQ(builtin_command_count(), 119u);
  // Permission depends on the command, the window label and a boolean flag. The same command is
  // refused when the flag is false or the window is "other". Commands such as close, set_size and
  // updater checks are refused outright.
  EXPECT_TRUE(builtin_command_allowed("plugin:window|start_dragging", "window", true));
  EXPECT_TRUE(builtin_command_allowed("plugin:webview|set_webview_zoom", "main", true));
  EXPECT_FALSE(builtin_command_allowed("plugin:window|close", "window", true));
  EXPECT_FALSE(builtin_command_allowed("plugin:window|set_size", "main", true));
  EXPECT_FALSE(builtin_command_allowed("plugin:updater|check", "main", true));
  EXPECT_FALSE(builtin_command_allowed("plugin:window|show", "window", false));
  EXPECT_FALSE(builtin_command_allowed("plugin:window|show", "other", true));
  // For open_url the fourth argument is the target URL. A file URL is refused, while mailto, tel,
  // http and https are allowed.
  EXPECT_FALSE(
      builtin_command_allowed("plugin:opener|open_url", "main", true, "file:///etc/passwd"));
  for (auto url : {"mailto:a@b", "tel:1", "http://x", "https://x"})
    EXPECT_TRUE(
        builtin_command_allowed("plugin:opener|open_url", "main", true, std::string_view(url)))
        << url;
}

TEST(Assets, LookupFallbacks) {
  // Every entry has empty data, because lookup looks only at paths.
  const std::uint8_t none[] = {0};
  const Asset table[] = {
      {"/a.js", "text/javascript", 0, {none, 0}},
      {"/docs/index.html", "text/html", 0, {none, 0}},
      {"/index.html", "text/html", 0, {none, 0}},
      {"/page.html", "text/html", 0, {none, 0}},
  };
  EXPECT_EQ(resolve_asset(table, "/a.js")->path, "/a.js");
  // A missing extension tries ".html", and a folder, with or without a slash, tries its
  // index.html. Any other unknown path, even a missing script, falls back to the root
  // "/index.html".
  EXPECT_EQ(resolve_asset(table, "/page")->path, "/page.html");
  EXPECT_EQ(resolve_asset(table, "/docs")->path, "/docs/index.html");
  EXPECT_EQ(resolve_asset(table, "/docs/")->path, "/docs/index.html");
  EXPECT_EQ(resolve_asset(table, "/")->path, "/index.html");
  EXPECT_EQ(resolve_asset(table, "/settings")->path, "/index.html");
  EXPECT_EQ(resolve_asset(table, "/assets/missing.js")->path, "/index.html");
  // Without "/index.html" in the table there is nothing to fall back to, so the lookup gives
  // nullptr.
  EXPECT_EQ(resolve_asset(std::span<const Asset>(table, 1), "/x"), nullptr);
}

TEST(Assets, EmbeddedPageDecompressesWhole) {
  auto assets = embedded_assets();
  ASSERT_FALSE(assets.empty());
  const Asset* index = resolve_asset(assets, "/");
  ASSERT_NE(index, nullptr);
  auto html = decompress_asset(*index);
  ASSERT_TRUE(html);
  // The decompressed length must equal raw_size; raising raw_size by one makes decompression fail.
  EXPECT_EQ(html->size(), index->raw_size);
  EXPECT_NE(html->find("<title>Brevolin</title>"), std::string::npos);
  Asset broken = *index;
  broken.raw_size += 1;
  EXPECT_FALSE(decompress_asset(broken));
}

TEST(Assets, BytesAreDecompressedOnceAndKept) {
  auto assets = embedded_assets();
  const Asset* index = resolve_asset(assets, "/");
  ASSERT_NE(index, nullptr);
  const std::string* first = asset_bytes(*index);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, decompress_asset(*index));
  // The second call returns the same pointer, so the bytes were decompressed once and kept. A copy
  // whose raw_size does not match gets nullptr.
  EXPECT_EQ(asset_bytes(*index), first);
  Asset broken = *index;
  broken.raw_size += 1;
  EXPECT_EQ(asset_bytes(broken), nullptr);
}

TEST(Context, Windows) {
  AppContext c = build_context();
  ASSERT_EQ(c.windows.size(), 2u);
  EXPECT_EQ(c.windows[0].label, "main");
  EXPECT_EQ(c.windows[0].page, "index.html?surface=popover");
  // Windows are looked up by label. rfind with position 0 checks that the endpoint starts with
  // https.
  EXPECT_EQ(c.window("window")->min_width, 960);
  EXPECT_EQ(c.update.endpoint.rfind("https://", 0), 0u);
}

// One version everywhere: the build's project version is the program's, and the page's package
// says the same.
TEST(Context, OneVersion) {
  EXPECT_EQ(build_context().version, "1.1.0");
  EXPECT_EQ(build_context().version, BREVOLIN_VERSION);
  // The package file is read from the source tree. If the file is missing, the text is empty and
  // the search below fails. The macro is joined into the searched literal at compile time.
  std::ifstream package(BREVOLIN_SOURCE_DIR "/web/package.json");
  const std::string text((std::istreambuf_iterator<char>(package)),
                         std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"version\": \"" BREVOLIN_VERSION "\""), std::string::npos);
}

}  // namespace
}  // namespace brevolin
