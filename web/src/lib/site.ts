// Build settings of the product web site and the support address; the native side's update
// host is the same name.
export const SITE_HOST: string = import.meta.env.VITE_BREVOLIN_SITE_HOST ?? "brevolin.app";
export const SITE_URL = `https://${SITE_HOST}`;
export const SUPPORT_EMAIL: string = import.meta.env.VITE_BREVOLIN_SUPPORT_EMAIL ?? `support@${SITE_HOST}`;
