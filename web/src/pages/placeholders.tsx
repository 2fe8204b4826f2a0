// Stand-ins for the pages that come later: enough to exercise the shell, the kit, the charts and
// the action flow with real data.
import { Construction } from "lucide-react";
import { EmptyState } from "../kit/EmptyState";
import { PageFrame } from "../shell/PageFrame";

export function GenericPlaceholder({ title }: { title: string }) {
  return (
    <PageFrame title={title}>
      <EmptyState icon={<Construction size={28} />} title={title} body="This page is on its way." />
    </PageFrame>
  );
}
