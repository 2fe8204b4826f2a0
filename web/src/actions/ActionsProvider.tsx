// The one road of every action: preview, confirm, perform and measure, then a notice.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { api } from "../bridge/api";
import type { ActionPreview } from "../store/types";
import { ActionDialog } from "./ActionDialog";
import { Toasts, type Toast } from "./Toasts";
import { errorText, failureToast, outcomeToast, type ToastInput } from "./outcome";

export type DialogState =
  | { phase: "none" }
  | { phase: "loading"; kind: string; target: string; request: number }
  | { phase: "confirm" | "running"; kind: string; target: string; preview: ActionPreview }
  | { phase: "error"; message: string };

export interface Actions {
  run: (kind: string, target: string) => void;
  toast: (t: ToastInput) => void;
  busy: boolean;
}

const ActionsContext = createContext<Actions | null>(null);

export function useActions(): Actions {
  const a = useContext(ActionsContext);
  if (!a) throw new Error("useActions outside ActionsProvider");
  return a;
}

const TOAST_MS = 7000;
const LEAVE_MS = 220;

export function ActionsProvider({ compact = false, children }: { compact?: boolean; children: ReactNode }) {
  const [dialog, setDialogState] = useState<DialogState>({ phase: "none" });
  const [toasts, setToasts] = useState<Toast[]>([]);
  const stateRef = useRef<DialogState>(dialog);
  const requests = useRef(0);
  const toastIds = useRef(0);
  const performing = useRef(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const setDialog = useCallback((s: DialogState) => {
    stateRef.current = s; // read synchronously by the key handler before React draws again
    setDialogState(s);
  }, []);

  const later = useCallback((fn: () => void, ms: number) => {
    const t = setTimeout(() => {
      timers.current.delete(t);
      fn();
    }, ms);
    timers.current.add(t);
  }, []);

  useEffect(() => {
    const all = timers.current;
    return () => all.forEach(clearTimeout);
  }, []);

  const dismiss = useCallback(
    (id: number) => {
      setToasts((list) => list.map((t) => (t.id === id ? { ...t, leaving: true } : t)));
      later(() => setToasts((list) => list.filter((t) => t.id !== id)), LEAVE_MS);
    },
    [later],
  );

  const toast = useCallback(
    (t: ToastInput) => {
      const id = ++toastIds.current;
      setToasts((list) => [...list, { ...t, id, leaving: false }]);
      later(() => dismiss(id), TOAST_MS);
    },
    [dismiss, later],
  );

  const run = useCallback(
    (kind: string, target: string) => {
      if (kind === "reveal-storage") {
        api.openStorage().catch((err) => toast(failureToast(err)));
        return;
      }
      // Nothing replaces a dialog that is performing: its answer still has to be reported.
      if (stateRef.current.phase === "running") return;
      const request = ++requests.current;
      setDialog({ phase: "loading", kind, target, request });
      api.preview(kind, target).then(
        (preview) => {
          const s = stateRef.current;
          if (s.phase === "loading" && s.request === request) setDialog({ phase: "confirm", kind, target, preview });
        },
        (err) => {
          const s = stateRef.current;
          if (s.phase === "loading" && s.request === request) setDialog({ phase: "error", message: errorText(err) });
        },
      );
    },
    [setDialog, toast],
  );

  const confirm = useCallback(() => {
    const s = stateRef.current;
    if (s.phase !== "confirm" || performing.current) return;
    performing.current = true;
    setDialog({ ...s, phase: "running" });
    api.perform(s.kind, s.target).then(
      (outcome) => {
        performing.current = false;
        setDialog({ phase: "none" });
        toast(outcomeToast(outcome));
      },
      (err) => {
        performing.current = false;
        setDialog({ phase: "none" });
        toast(failureToast(err));
      },
    );
  }, [setDialog, toast]);

  const cancel = useCallback(() => {
    if (stateRef.current.phase === "running" || stateRef.current.phase === "none") return;
    requests.current++;
    setDialog({ phase: "none" });
  }, [setDialog]);

  useEffect(() => {
    if (dialog.phase === "none") return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Enter") {
        // One perform per press: the focused button's own activation is cancelled here.
        e.preventDefault();
        if (stateRef.current.phase === "confirm") confirm();
        else if (stateRef.current.phase === "error") cancel();
      } else if (e.key === "Escape") {
        e.preventDefault();
        cancel();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [dialog.phase, confirm, cancel]);

  const value = useMemo<Actions>(() => ({ run, toast, busy: dialog.phase === "running" }), [run, toast, dialog.phase]);

  return (
    <ActionsContext.Provider value={value}>
      {children}
      <ActionDialog state={dialog} compact={compact} onConfirm={confirm} onCancel={cancel} />
      <Toasts toasts={toasts} compact={compact} onDismiss={dismiss} />
    </ActionsContext.Provider>
  );
}
