// Draws the share card with the current theme and saves it into the download folder.
import { useState } from "react";
import { Share } from "lucide-react";
import { useActions } from "../../actions/ActionsProvider";
import { errorText } from "../../actions/outcome";
import { api } from "../../bridge/api";
import { Button } from "../../kit/Button";
import { CARD_FONTS, CARD_H, CARD_SCALE, CARD_W, cardName, cardSteps, paintCard } from "../../lib/shareCard";
import { SITE_HOST } from "../../lib/site";
import type { Frame, MachineInfo } from "../../store/types";

// The download folder is the desktop's own (XDG), so its name is read from where the card went.
function folderName(path: string): string {
  const parts = path.split("/").filter(Boolean);
  return parts.length >= 2 ? parts[parts.length - 2] : "Downloads";
}

async function drawCard(frame: Frame, machine: MachineInfo): Promise<string> {
  // The canvas draws with whatever faces are loaded; ask for the embedded ones first.
  await Promise.all(CARD_FONTS.map((f) => document.fonts.load(f, "brevolin 0123456789 %·/").catch(() => []))).catch(() => {});
  const canvas = document.createElement("canvas");
  canvas.width = CARD_W * CARD_SCALE;
  canvas.height = CARD_H * CARD_SCALE;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("This page can't draw pictures.");
  const dark = document.documentElement.getAttribute("data-theme") !== "light";
  paintCard(ctx, cardSteps(frame, machine, dark, SITE_HOST));
  return canvas.toDataURL("image/png");
}

export function ShareButton({ frame, machine }: { frame: Frame; machine: MachineInfo }) {
  const { toast } = useActions();
  const [busy, setBusy] = useState(false);
  const share = async () => {
    if (busy) return;
    setBusy(true);
    try {
      const path = await api.saveImage(await drawCard(frame, machine), cardName());
      toast({ tone: "good", title: `Share card saved to ${folderName(String(path))}`, detail: String(path) });
    } catch (e) {
      toast({ tone: "bad", title: "Couldn't save the image", detail: errorText(e) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button variant="ghost" size="sm" className="share-button" disabled={busy} onClick={() => void share()}>
      <Share size={14} />
      Share
    </Button>
  );
}
