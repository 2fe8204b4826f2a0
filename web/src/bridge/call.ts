// The one way to the native side: a named command with a JSON argument object.
import { caps, internals } from "./internals";
import { httpInvoke, httpListen } from "./http";
import { demoInvoke } from "./demo/backend";

export async function call<T = unknown>(name: string, args?: object): Promise<T> {
  const a = args ?? {};
  if (caps.transport === "http") return (await httpInvoke(name, a)) as T;
  if (caps.transport === "webkit") {
    const env = await internals!.invoke!(name, a);
    if (env && env.ok === true) return env.value as T;
    throw new Error(env && env.ok === false ? env.error : "Brevolin didn't answer.");
  }
  return (await demoInvoke(name, a)) as T;
}

export type Unlisten = () => void;

// Inside the shell only; outside, nobody listens and the store polls instead.
export function listen<T = unknown>(event: string, handler: (e: { payload: T }) => void): Promise<Unlisten> {
  const wrapped = (payload: unknown) => handler({ payload: payload as T });
  if (caps.transport === "http") return Promise.resolve(httpListen(event, wrapped));
  const host = internals;
  if (caps.transport === "webkit" && host?.listen) {
    const id = host.listen(event, wrapped);
    return Promise.resolve(() => host.unlisten?.(id));
  }
  return Promise.resolve(() => {});
}

// Subscribes for the life of an effect: the promise is kept and its unlisten called on cleanup,
// also when the cleanup comes before the promise settled (StrictMode runs effects twice).
export function listenFor<T>(event: string, handler: (payload: T) => void): () => void {
  let alive = true;
  const pending = listen<T>(event, (e) => {
    if (alive) handler(e.payload);
  });
  return () => {
    alive = false;
    void pending.then((stop) => stop());
  };
}
