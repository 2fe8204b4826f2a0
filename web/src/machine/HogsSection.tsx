import { SectionHeading } from "../kit/Card";
import { HogTable, type HogTableProps } from "../hogs/HogTable";

export function HogsSection({ resource, note, ...table }: HogTableProps & { resource: string; note?: string }) {
  return (
    <>
      <SectionHeading title={`Hogs · ${resource}`} right={note} />
      <HogTable {...table} />
    </>
  );
}
