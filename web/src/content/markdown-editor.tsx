// The rich-text Markdown editor for descriptions, notes and documents.
export interface MarkdownEditorProps {
  value: string;
  onChange: (value: string) => void;
  label: string;
}

export function MarkdownEditor({ value, onChange, label }: MarkdownEditorProps) {
  return (
    <textarea
      className="markdown-editor"
      aria-label={label}
      value={value}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}
