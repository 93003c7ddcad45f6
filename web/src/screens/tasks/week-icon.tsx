// The week layout's icon: a calendar outline with a bold 7. Small enough for the tasks header to
// draw before the tasks screen has loaded.
export function WeekIcon() {
  return (
    <svg
      className="week-icon"
      width="20"
      height="20"
      viewBox="0 0 20 20"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.6"
      strokeLinecap="round"
      aria-hidden="true"
    >
      <rect x="2.5" y="3.5" width="15" height="14" rx="2.5" />
      <path d="M6.5 2v3M13.5 2v3M2.5 7.5h15" />
      <text
        x="10"
        y="16"
        textAnchor="middle"
        fontFamily="Arial, sans-serif"
        fontSize="12"
        fontWeight="bold"
        fill="currentColor"
        stroke="none"
      >
        7
      </text>
    </svg>
  );
}
