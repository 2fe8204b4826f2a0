// Installs the release an update manifest names into a prefix, as a program of its own: the
// update tests run it as another user, which a copy of their threaded process must not do.
// Usage: update_install_child HOST ENDPOINT PUBLIC_KEY PREFIX. Prints the refusal and exits 1,
// or exits 0 when the install went through.
#include <cstdio>
#include <string>

#include "program/app.h"
#include "program/app_state.h"
#include "support/fake_shell.h"
#include "update/update_check.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  brevolin::UpdateSettings settings;
  settings.host = argv[1];
  settings.endpoint = argv[2];
  settings.public_key = argv[3];
  settings.allow_loopback_http = true;
  brevolin::testing::FakeShell shell;
  brevolin::AppState state;
  brevolin::App app{shell, state};
  const auto refusal = brevolin::install_update(app, settings, argv[4], true);
  if (!refusal) return 0;
  std::fputs(refusal->c_str(), stdout);
  return 1;
}
