// Shared building blocks: notices, stars, progress, toasts, a loader hook and the unsaved-edits guard.

import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { errorText } from '../api/client';
import { unsavedChanges } from '../lib/unsaved';

export function Notice({ kind = 'info', children }: { kind?: 'info' | 'error' | 'warn' | 'good'; children: ReactNode }) {
  return (
    <div className={`notice ${kind}`} role={kind === 'error' ? 'alert' : 'status'}>
      {children}
    </div>
  );
}

export function Stars({ count }: { count: number }) {
  const n = Math.max(0, Math.min(3, Math.round(count)));
  return (
    <span className="stars" role="img" aria-label={`${n} of 3 stars`}>
      {'★'.repeat(n)}
      <span className="off">{'★'.repeat(3 - n)}</span>
    </span>
  );
}

export function ProgressBar({ value, label }: { value: number; label: string }) {
  const clamped = Math.max(0, Math.min(100, value));
  return (
    <div className="progress" role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={100} aria-valuenow={clamped}>
      <div style={{ width: `${clamped}%` }} />
    </div>
  );
}

export function Favicon({ url }: { url: string | null | undefined }) {
  const [failed, setFailed] = useState(false);
  if (!url || failed) return <span className="favicon" aria-hidden="true" />;
  return <img className="favicon" alt="" src={`/api/favicon?u=${encodeURIComponent(url)}`} onError={() => setFailed(true)} />;
}

export function Loading({ what = 'Loading' }: { what?: string }) {
  return (
    <p className="muted" role="status">
      {what}…
    </p>
  );
}

interface ToastItem {
  id: number;
  text: string;
  error: boolean;
}

const ToastContext = createContext<(text: string, error?: boolean) => void>(() => undefined);

export function ToastProvider({ children }: { children: ReactNode }) {
  const [items, setItems] = useState<ToastItem[]>([]);
  const next = useRef(1);
  const show = useCallback((text: string, error = false) => {
    const id = next.current++;
    setItems((list) => [...list.slice(-3), { id, text, error }]);
    window.setTimeout(() => setItems((list) => list.filter((item) => item.id !== id)), error ? 7000 : 4000);
  }, []);
  return (
    <ToastContext.Provider value={show}>
      {children}
      <div className="toasts" aria-live="polite">
        {items.map((item) => (
          <div key={item.id} className={`toast${item.error ? ' error' : ''}`} role={item.error ? 'alert' : 'status'}>
            {item.text}
          </div>
        ))}
      </div>
    </ToastContext.Provider>
  );
}

export function useToast() {
  const show = useContext(ToastContext);
  return {
    info: (text: string) => show(text, false),
    error: (error: unknown) => show(typeof error === 'string' ? error : errorText(error), true),
  };
}

// Loads data once and on demand; keeps the last good value while reloading.
export function useLoad<T>(load: () => Promise<T>, deps: unknown[] = []) {
  const [data, setData] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const latest = useRef(0);
  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    setLoading(true);
    try {
      const value = await load();
      if (ticket === latest.current) {
        setData(value);
        setError(null);
      }
    } catch (err) {
      if (ticket === latest.current) setError(errorText(err));
    } finally {
      if (ticket === latest.current) setLoading(false);
    }
    // The caller lists what `load` reads, as with useEffect.
    // eslint-disable-next-line react-hooks/exhaustive-deps, react-hooks/use-memo
  }, deps);
  useEffect(() => {
    void reload();
  }, [reload]);
  return { data, error, loading, reload, setData };
}

// While `dirty`, leaving the screen or closing the window asks `question` first.
export function useUnsavedGuard(key: string, dirty: boolean, question: string) {
  useEffect(() => {
    unsavedChanges.set(key, dirty ? question : null);
    return () => unsavedChanges.set(key, null);
  }, [key, dirty, question]);
}
