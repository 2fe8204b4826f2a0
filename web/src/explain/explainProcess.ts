// One plain sentence under a process name that means little to most people.
// A Map, so a name like "constructor" finds nothing rather than a property of every object.
// "{os}" stands for the OS's own name, which the caller knows (see osName in lib/words).
import { COMPUTER, MACOS_NAME, OS_FALLBACK, SHELL_PROCESS } from "../lib/words";

// macOS's own programs: their short names ("bird", "deleted", "logd") belong to other programs
// elsewhere (bird is a routing daemon on Linux), so these explain only on macOS itself.
const MACOS_OWN = new Map<string, string>([
  ["kernel_task", "{os} itself. High CPU here usually means it's holding the chip back to cool it down."],
  ["launchd", `Starts and looks after every other process on your ${COMPUTER}.`],
  ["WindowServer", "Draws everything on your screens. Busier with more displays, windows and animations."],
  ["loginwindow", "Keeps your login session running and handles logging out."],
  ["Dock", "The Dock, Mission Control and Launchpad."],
  ["SystemUIServer", "Draws the menu-bar items that {os} itself puts there."],
  ["ControlCenter", "Control Center and the clock, Wi-Fi and sound items in your menu bar."],
  ["NotificationCenter", "Shows your notifications and widgets."],
  ["WallpaperAgent", "Draws your desktop picture. Busier with moving wallpapers."],
  ["Spotlight", "The Spotlight search window and its results."],
  ["universalaccessd", "Accessibility features such as zoom, VoiceOver and display settings."],
  ["TextInputMenuAgent", "The keyboard and input menu in your menu bar."],
  ["UserEventAgent", "Reacts to system events such as plugging in a device or waking up."],
  ["mds", "Spotlight indexing your files. Busy after big changes; it settles on its own."],
  ["mds_stores", "Spotlight indexing your files. Busy after big changes; it settles on its own."],
  ["mdworker", "Spotlight reading files to index them."],
  ["mdworker_shared", "Spotlight reading files to index them."],
  ["corespotlightd", "Indexes what apps hand to Spotlight, such as mail and notes."],
  ["fseventsd", "Notes file changes so apps and backups know what changed."],
  ["revisiond", "Keeps earlier versions of your documents for Revert To."],
  ["deleted", "Frees purgeable space when your disk gets full."],
  ["diskarbitrationd", "Mounts and ejects your disks and memory cards."],
  ["backupd", "Time Machine making a backup. Busy during a backup, quiet otherwise."],
  ["bird", "iCloud Drive keeping your files in sync."],
  ["cloudd", "Syncs your data with iCloud. Busy after you change a lot of it."],
  ["fileproviderd", "Syncs cloud folders (iCloud Drive, Dropbox, OneDrive) into your file manager."],
  ["nsurlsessiond", "Downloads and uploads in the background for apps and the system."],
  ["AddressBookManager", "Keeps your contacts in sync."],
  ["calaccessd", "Gives apps access to your calendars."],
  ["remindd", "Keeps your reminders in sync."],
  ["photoanalysisd", `Photos analysing your library for people and search. Runs while the ${COMPUTER} is idle.`],
  ["photolibraryd", "Manages your Photos library and its iCloud sync."],
  ["mediaanalysisd", "Analyses photos and videos for search and Live Text. Runs while you're idle."],
  ["VTDecoderXPCService", "Decodes video for apps that play it. Busy while a video plays."],
  ["coreaudiod", `All sound on your ${COMPUTER} goes through it.`],
  ["bluetoothd", "Runs Bluetooth and your wireless keyboard, mouse and headphones."],
  ["airportd", "Runs Wi-Fi. Busy while it scans for networks."],
  ["wifid", "Looks after your Wi-Fi connection."],
  ["mDNSResponder", "Looks up web addresses and finds printers and devices nearby."],
  ["configd", "Keeps your network settings and connections up to date."],
  ["symptomsd", "Watches network health and which apps use the network."],
  ["sharingd", "AirDrop, Handoff and the Share menu."],
  ["rapportd", "Lets your Apple devices find and talk to each other nearby."],
  ["locationd", `Works out where your ${COMPUTER} is for apps you allowed to ask.`],
  ["routined", `Learns places you visit for suggestions. Stays on your ${COMPUTER}.`],
  ["apsd", "Receives push notifications for your apps."],
  ["imagent", "Messages and FaceTime sending and receiving in the background."],
  ["CommCenter", "Handles calls and texts relayed from your iPhone."],
  ["trustd", "Checks certificates so secure websites and apps can be trusted."],
  ["syspolicyd", "Gatekeeper: checks that apps are safe to open."],
  ["XprotectService", "Apple's built-in malware scanner."],
  ["XProtect", "Apple's built-in malware scanner."],
  ["secd", "Keeps your passwords and keychain in sync."],
  ["akd", "Signs you in to your Apple Account."],
  ["opendirectoryd", `Looks up the user accounts on your ${COMPUTER}.`],
  ["powerd", "Manages sleep, wake and power settings."],
  ["thermalmonitord", "Watches temperatures and tells {os} when to slow down."],
  ["logd", "Collects the system's logs. Busy when an app logs a lot."],
  ["cfprefsd", "Reads and writes app settings. Busy when an app changes them a lot."],
  ["distnoted", "Passes messages between apps and the system."],
  ["coreduetd", "Learns your habits to schedule background work at quiet times."],
  ["suggestd", "Finds contacts and events in your mail and messages for suggestions."],
  ["assistantd", "Siri and dictation."],
  ["spindump", "Records what a hung app was doing, for a crash or hang report."],
  ["ReportCrash", "Writes a report after an app crashed. Goes away when done."],
  ["softwareupdated", "Checks for and downloads {os} updates."],
  ["SoftwareUpdateNotificationManager", "Tells you when a {os} update is ready."],
]);

const EXACT = new Map<string, string>([
  ["node", "A Node.js program: often a dev server, build tool or MCP server."],
  ["bun", "A Bun program: often a dev server, build tool or script."],
  ["deno", "A Deno program: often a dev server or script."],
  ["python", "A Python program: a script, server or tool you or an app started."],
  ["python3", "A Python program: a script, server or tool you or an app started."],
  ["ruby", "A Ruby program: often a dev server or build tool."],
  ["java", "A Java program: often a build tool, IDE helper or server."],
  ["esbuild", "Bundles code for a dev server or build. Busy while files change."],
  ["watchman", "Watches your project files so build tools can react to changes."],
  ["postgres", "A PostgreSQL database server."],
  ["redis-server", "A Redis data store, usually for development."],
  ["mongod", "A MongoDB database server."],
  ["mysqld", "A MySQL database server."],
  ["ollama", `Runs AI models on your ${COMPUTER}.`],
  ["com.docker.backend", "Docker Desktop's engine."],
  ["git", "Git working on one of your repositories."],
  ["ssh", "A secure connection to another computer."],
  ["zsh", SHELL_PROCESS],
  ["bash", SHELL_PROCESS],
  // Linux equivalents of the system's own processes.
  ["systemd", `Starts and looks after every other process on your ${COMPUTER}.`],
  ["Xorg", "Draws everything on your screens. Busier with more displays, windows and animations."],
  ["Xwayland", "Draws windows of older apps on your screen."],
  ["gnome-shell", "Your desktop: the top bar, windows and animations."],
  ["pipewire", `All sound on your ${COMPUTER} goes through it.`],
  ["pulseaudio", `All sound on your ${COMPUTER} goes through it.`],
  ["wireplumber", "Decides which app's sound goes to which speaker or headphones."],
  ["NetworkManager", "Keeps your network settings and connections up to date."],
  ["tracker-miner-fs-3", "Indexing your files for search. Busy after big changes; it settles on its own."],
  ["kswapd0", "Moves memory out to swap when memory runs short."],
]);

// The last flag marks a pattern for macOS's own programs, as MACOS_OWN above.
const PATTERNS: [RegExp, string, boolean][] = [
  [/^(.+?) Helper \(Renderer\)$/, "One tab, window or extension of $1.", false],
  [/^(.+?) Helper \(GPU\)$/, "Graphics for $1.", false],
  [/^(.+?) Helper \(Plugin\)$/, "A plug-in running inside $1.", false],
  [/^(.+?) Helper$/, "Background work for $1.", false],
  [/^com\.apple\.WebKit\.WebContent/, "A web page, in Safari or an app that shows web content.", true],
  [/^com\.apple\.WebKit\.GPU/, "Graphics for web pages.", true],
  [/^com\.apple\.WebKit\.Networking/, "Network requests for web pages.", true],
  [/^com\.apple\.Safari/, "Part of Safari.", true],
  [/^mdworker/, "Spotlight reading files to index them.", true],
  [/^Xprotect/i, "Apple's built-in malware scanner.", true],
];

export function explainProcess(name: string, os: string = OS_FALLBACK): string | null {
  const onMacos = os === MACOS_NAME;
  const exact = EXACT.get(name) ?? (onMacos ? MACOS_OWN.get(name) : undefined);
  // A replacer function: an OS name is text, never a replacement pattern.
  if (exact !== undefined) return exact.replace("{os}", () => os);
  for (const [re, sentence, macosOnly] of PATTERNS) {
    if (macosOnly && !onMacos) continue;
    const m = re.exec(name);
    if (!m) continue;
    // A replacer function, so "$&" or "$'" inside a process name stays literal text.
    const group = m[1] ?? "";
    return sentence.replace("$1", () => group);
  }
  return null;
}

export const explanationCount = EXACT.size + MACOS_OWN.size;
export const explanations = (): [string, string][] => [...MACOS_OWN.entries(), ...EXACT.entries()];
