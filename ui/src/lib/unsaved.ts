// Edits typed into a form but not saved yet: which fields differ from what was saved, and a
// register that navigation asks before it drops them.

function sameValue(a: unknown, b: unknown): boolean {
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((item, i) => sameValue(item, b[i]));
  return a === b;
}

// The fields of `draft` that differ from `saved`; lists compare item by item, in order.
export function changedKeys<T extends object>(saved: T, draft: T): (keyof T)[] {
  const keys = new Set([...Object.keys(saved), ...Object.keys(draft)] as (keyof T)[]);
  return [...keys].filter((key) => !sameValue(saved[key], draft[key]));
}

export function hasChanges<T extends object>(saved: T | null, draft: T | null): boolean {
  return saved !== null && draft !== null && changedKeys(saved, draft).length > 0;
}

// Each form with unsaved edits registers a question under its own key while the edits last.
export class UnsavedChanges {
  private readonly pending = new Map<string, string>();

  set(key: string, question: string | null): void {
    if (question) this.pending.set(key, question);
    else this.pending.delete(key);
  }

  // The question for one form, or for the first form holding edits when no key is given.
  question(key?: string): string | null {
    if (key !== undefined) return this.pending.get(key) ?? null;
    const first = this.pending.values().next();
    return first.done ? null : first.value;
  }
}

export const unsavedChanges = new UnsavedChanges();

// True when nothing unsaved would be lost, or the user agrees to lose it.
export function confirmDiscard(key?: string): boolean {
  const question = unsavedChanges.question(key);
  return question === null || window.confirm(question);
}
