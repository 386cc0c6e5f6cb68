// Small building blocks shared by the tabs and the overlay.

import type { ComponentChildren } from "preact";
import { useId } from "preact/hooks";
import type { Tone } from "../logic/home";
import { progressHeading, progressSteps, progressTotal } from "../logic/progress";
import type { RefinementProgress } from "../types";

export function StatusDot({ tone }: { tone: Tone }) {
  return <span class={`dot dot--${tone}`} aria-hidden="true" />;
}

export function Glyph({ children, class: className = "glyph" }: { children: string; class?: string }) {
  return (
    <span class={className} aria-hidden="true">
      {children}
    </span>
  );
}

export function Badge({ children, tone = "neutral" }: { children: ComponentChildren; tone?: string }) {
  return <span class={`badge badge--${tone}`}>{children}</span>;
}

export function PageHead(props: { eyebrow: string; title: string; text: string; children?: ComponentChildren }) {
  return (
    <header class="page-head">
      <div class="page-head__text">
        <p class="eyebrow">{props.eyebrow}</p>
        <h1 class="page-head__title">{props.title}</h1>
        <p class="page-head__lead">{props.text}</p>
      </div>
      {props.children && <div class="page-head__actions">{props.children}</div>}
    </header>
  );
}

export function CardHead(props: { title: string; badge?: string; text?: string; eyebrow?: string }) {
  return (
    <div class="card-head">
      {props.eyebrow && <p class="eyebrow">{props.eyebrow}</p>}
      <div class="card-head__row">
        <h2 class="card-head__title">{props.title}</h2>
        {props.badge && <Badge>{props.badge}</Badge>}
      </div>
      {props.text && <p class="card-head__text">{props.text}</p>}
    </div>
  );
}

export interface ToggleProps {
  label: string;
  hint?: string;
  checked: boolean;
  disabled?: boolean;
  /** A switch (on/off setting) or a check box. */
  role?: "switch" | "checkbox";
  onChange: (checked: boolean) => void;
}

export function Toggle(props: ToggleProps) {
  const id = useId();
  return (
    <label class={`toggle${props.disabled ? " is-disabled" : ""}`}>
      <input
        type="checkbox"
        class="toggle__input"
        role={props.role === "switch" ? "switch" : undefined}
        checked={props.checked}
        disabled={props.disabled}
        aria-labelledby={`${id}-label`}
        aria-describedby={props.hint ? `${id}-hint` : undefined}
        onChange={(event) => props.onChange(event.currentTarget.checked)}
      />
      <span class="toggle__track" aria-hidden="true" />
      <span class="toggle__text">
        <span id={`${id}-label`} class="toggle__label">
          {props.label}
        </span>
        {props.hint && (
          <span id={`${id}-hint`} class="toggle__hint">
            {props.hint}
          </span>
        )}
      </span>
    </label>
  );
}

/** A labelled form field; the hint describes the control for screen readers. */
export function Field(props: {
  label: string;
  hint?: string;
  class?: string;
  children: (ids: { id: string; describedBy: string | undefined }) => ComponentChildren;
}) {
  const id = useId();
  const hintId = props.hint ? `${id}-hint` : undefined;
  return (
    <div class={`field ${props.class ?? ""}`}>
      <label class="field__label" for={id}>
        {props.label}
      </label>
      {props.children({ id, describedBy: hintId })}
      {props.hint && (
        <span id={hintId} class="field__hint">
          {props.hint}
        </span>
      )}
    </div>
  );
}

export interface SelectOption<T extends string> {
  value: T;
  label: string;
}

export function SelectField<T extends string>(props: {
  label: string;
  hint: string;
  value: T;
  options: readonly SelectOption<T>[];
  disabled?: boolean;
  onChange: (value: T) => void;
}) {
  return (
    <Field label={props.label} hint={props.hint}>
      {({ id, describedBy }) => (
        <select
          id={id}
          class="field__control"
          value={props.value}
          disabled={props.disabled}
          aria-describedby={describedBy}
          onChange={(event) => props.onChange(event.currentTarget.value as T)}
        >
          {props.options.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
      )}
    </Field>
  );
}

function ProgressBar(props: { label: string; fill: number; value: number }) {
  return (
    <div
      class="progress"
      role="progressbar"
      aria-label={props.label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={props.value}
    >
      <span class="progress__fill" style={{ width: `${Math.min(100, Math.max(0, props.fill))}%` }} />
    </div>
  );
}

/** A download's progress: what is moving, how far, and the bar. */
export function DownloadProgress(props: { left: string; right: string; label: string; fill: number; value: number }) {
  return (
    <div class="install__progress">
      <div class="install__row">
        <span>{props.left}</span>
        <span>{props.right}</span>
      </div>
      <ProgressBar label={props.label} fill={props.fill} value={props.value} />
    </div>
  );
}

export function Disclosure(props: { summary: string; children: ComponentChildren }) {
  return (
    <details class="disclosure">
      <summary>{props.summary}</summary>
      <div class="disclosure__body">{props.children}</div>
    </details>
  );
}

export function EmptyState(props: { glyph: string; title?: string; text: string }) {
  return (
    <div class="empty">
      <Glyph class="empty__glyph">{props.glyph}</Glyph>
      {props.title && <p class="empty__title">{props.title}</p>}
      <p class="empty__text">{props.text}</p>
    </div>
  );
}

/** One radio choice drawn as a card; the input stays reachable by keyboard. */
export function Choice(props: {
  name: string;
  checked: boolean;
  onSelect: () => void;
  class?: string;
  disabled?: boolean;
  children: ComponentChildren;
}) {
  return (
    <label class={`choice${props.checked ? " is-checked" : ""}${props.disabled ? " is-disabled" : ""} ${props.class ?? ""}`}>
      <input
        type="radio"
        class="choice__input"
        name={props.name}
        checked={props.checked}
        disabled={props.disabled}
        onChange={() => props.onSelect()}
      />
      {props.children}
    </label>
  );
}

export function RefinementProgressView({ progress, compact }: { progress: RefinementProgress; compact?: boolean }) {
  const steps = progressSteps(progress);
  return (
    <div class={`chain${compact ? " chain--compact" : ""}`} role="status" aria-live="polite">
      {!compact && (
        <div class="chain__head">
          <span class="chain__title">{progressHeading(progress)}</span>
          <span class="chain__total">{progressTotal(progress)}</span>
        </div>
      )}
      <ol class="chain__steps">
        {steps.map((step) => (
          <li key={step.label} class={`chain__step is-${step.state}`}>
            <span class="chain__mark" aria-hidden="true">
              {step.mark}
            </span>
            <span class="chain__label">{step.label}</span>
            <span class="chain__line">{step.line}</span>
          </li>
        ))}
      </ol>
      {!compact && progress.error && <p class="chain__error">{progress.error}</p>}
    </div>
  );
}
