// The guided tour's steps per guide and its own texts, in full sentences per language. The guide
// page counts and lists them; the tour in the shell shows them.

export type TourLocale = 'en' | 'vi';

export interface TourStep {
  /** The module whose screen holds the target. */
  module: string;
  /** A `data-tour` name, or a selector when it starts with `#`. */
  target: string;
  title: string;
  description: string;
  scope?: 'workspace';
}

type Text = readonly [en: string, vi: string];
type StepText = readonly [target: string, title: Text, description: Text];

const COLLECTION_MODULES = ['tasks', 'notes', 'documents', 'routines', 'reminders'] as const;
type CollectionModule = (typeof COLLECTION_MODULES)[number];

const CREATE: Record<CollectionModule, readonly [Text, Text]> = {
  tasks: [
    ['Create a task', 'Tạo công việc'],
    [
      'Add a title, deadline and planned day. Choose a List, priority or a task reminder when needed.',
      'Thêm tiêu đề, hạn chót và ngày dự định làm. Chọn Danh sách, mức ưu tiên hoặc lời nhắc khi cần.',
    ],
  ],
  notes: [
    ['Create a note', 'Tạo ghi chú'],
    [
      'Write a title and content using the editor or Markdown. Add a category, tags or a star, then save.',
      'Viết tiêu đề và nội dung bằng trình soạn thảo hoặc Markdown. Thêm danh mục, thẻ hoặc gắn sao rồi lưu.',
    ],
  ],
  documents: [
    ['Create a document', 'Tạo tài liệu'],
    [
      'Add a title and reference content using the editor or Markdown. Choose a category and tags, then save.',
      'Thêm tiêu đề và nội dung tham khảo bằng trình soạn thảo hoặc Markdown. Chọn danh mục và thẻ rồi lưu.',
    ],
  ],
  routines: [
    ['Create a Routine', 'Tạo Thói quen'],
    [
      'Choose a title, List and repeat schedule. A Routine creates tasks for each occurrence; complete those tasks as usual.',
      'Chọn tiêu đề, Danh sách và lịch lặp lại. Thói quen tạo công việc cho mỗi lần lặp; hãy hoàn thành chúng như bình thường.',
    ],
  ],
  reminders: [
    ['Create a reminder', 'Tạo lời nhắc'],
    [
      'Add an important date, repeat schedule and notification time. Reminders repeat automatically until you turn off Active.',
      'Thêm ngày quan trọng, lịch lặp lại và giờ thông báo. Lời nhắc tự lặp lại cho đến khi bạn tắt Hoạt động.',
    ],
  ],
};

const LAYOUT: Record<'tasks' | 'routines' | 'other', Text> = {
  tasks: [
    'Switch between List, Week and Calendar. List and Week remember their own column settings.',
    'Chuyển giữa Danh sách, Tuần và Lịch. Danh sách và Tuần ghi nhớ số cột riêng của mình.',
  ],
  routines: [
    'Group Routines by List or by repeat frequency. Changing the view keeps your saved schedules.',
    'Nhóm Thói quen theo Danh sách hoặc tần suất lặp. Đổi cách xem không làm thay đổi lịch đã lưu.',
  ],
  other: [
    'Switch between Grid and List without changing your saved items.',
    'Chuyển giữa Lưới và Danh sách mà không thay đổi các mục đã lưu.',
  ],
};

const ACTIONS: Record<CollectionModule, Text> = {
  tasks: [
    'Filter by List, status or priority; sort tasks; star items; and choose how many Task columns to show. Active filters are highlighted.',
    'Lọc theo Danh sách, trạng thái hoặc mức ưu tiên; sắp xếp công việc; gắn sao; và chọn số cột hiển thị. Bộ lọc đang dùng được làm nổi bật.',
  ],
  notes: [
    'Filter by category or tags, sort by date or title, and show starred notes.',
    'Lọc theo danh mục hoặc thẻ, sắp xếp theo ngày hoặc tiêu đề, và hiện các ghi chú gắn sao.',
  ],
  documents: [
    'Filter by category or tags, sort by date or title, and show starred documents.',
    'Lọc theo danh mục hoặc thẻ, sắp xếp theo ngày hoặc tiêu đề, và hiện các tài liệu gắn sao.',
  ],
  routines: [
    'Filter by List, Active/Inactive, frequency or priority, and show starred Routines.',
    'Lọc theo Danh sách, Hoạt động/Không hoạt động, tần suất hoặc mức ưu tiên, và hiện Thói quen gắn sao.',
  ],
  reminders: [
    'Filter by category or Active/Inactive, sort reminders, and show starred items.',
    'Lọc theo danh mục hoặc Hoạt động/Không hoạt động, sắp xếp lời nhắc, và hiện các mục gắn sao.',
  ],
};

const ITEMS: Record<CollectionModule, readonly [string, Text, Text]> = {
  tasks: [
    'task-content',
    ['Read your tasks', 'Đọc công việc của bạn'],
    [
      'Each task shows its title, List, priority, deadline and status. Open the item for details; use the circle to mark it complete.',
      'Mỗi công việc hiện tiêu đề, Danh sách, mức ưu tiên, hạn chót và trạng thái. Mở mục để xem chi tiết; dùng vòng tròn để đánh dấu hoàn thành.',
    ],
  ],
  notes: [
    'content-items',
    ['Read your notes', 'Đọc ghi chú của bạn'],
    [
      'Each item shows a star when set, title, short content, category and update time. Open it for details or use its menu to edit.',
      'Mỗi mục hiện dấu sao nếu có, tiêu đề, nội dung ngắn, danh mục và thời gian cập nhật. Mở để xem chi tiết hoặc dùng menu để sửa.',
    ],
  ],
  documents: [
    'content-items',
    ['Read your documents', 'Đọc tài liệu của bạn'],
    [
      'Each item shows a star when set, title, short content, category and update time. Open it to read or use its menu to edit.',
      'Mỗi mục hiện dấu sao nếu có, tiêu đề, nội dung ngắn, danh mục và thời gian cập nhật. Mở để đọc hoặc dùng menu để sửa.',
    ],
  ],
  routines: [
    'routine-cards',
    ['Read your Routines', 'Đọc Thói quen của bạn'],
    [
      'Items show the title, repeat schedule, priority and active state. Open a Routine to view or edit; Active controls future task generation.',
      'Mỗi mục hiện tiêu đề, lịch lặp lại, mức ưu tiên và trạng thái hoạt động. Mở Thói quen để xem hoặc sửa; Hoạt động quyết định việc tạo công việc sau này.',
    ],
  ],
  reminders: [
    'reminder-cards',
    ['Read your reminders', 'Đọc lời nhắc của bạn'],
    [
      'Items show the title, description, due date and days remaining, repeat schedule, category and update time. Open one to edit its notification time or Active switch.',
      'Mỗi mục hiện tiêu đề, mô tả, ngày đến hạn và số ngày còn lại, lịch lặp lại, danh mục và thời gian cập nhật. Mở một mục để sửa giờ thông báo hoặc công tắc Hoạt động.',
    ],
  ],
};

function collectionSteps(module: CollectionModule): StepText[] {
  const [createTitle, createText] = CREATE[module];
  const layout = module === 'tasks' || module === 'routines' ? LAYOUT[module] : LAYOUT.other;
  const [itemsTarget, itemsTitle, itemsText] = ITEMS[module];
  return [
    ['create', createTitle, createText],
    [
      module === 'tasks' ? 'task-layout' : 'content-layout',
      ['Choose your view', 'Chọn cách xem'],
      layout,
    ],
    ...(module === 'tasks'
      ? ([
          [
            'task-notifications',
            ['Choose notification time', 'Chọn giờ thông báo'],
            [
              'Use the alarm to set a daily time per List. Check Apply to all Lists for one shared setting. The alarm on a List card opens that List only; task reminders can alert earlier.',
              'Dùng biểu tượng chuông để đặt giờ hằng ngày cho từng Danh sách. Chọn Áp dụng cho mọi Danh sách để dùng chung một thiết lập. Chuông trên thẻ Danh sách chỉ mở Danh sách đó; lời nhắc của công việc có thể báo sớm hơn.',
            ],
          ],
        ] satisfies StepText[])
      : []),
    [
      'search',
      ['Search your items', 'Tìm các mục của bạn'],
      [
        'Open search and type a few words from the title or content. Search works together with your filters.',
        'Mở tìm kiếm và gõ vài từ trong tiêu đề hoặc nội dung. Tìm kiếm hoạt động cùng với bộ lọc của bạn.',
      ],
    ],
    ['collection-actions', ['Actions and filters', 'Thao tác và bộ lọc'], ACTIONS[module]],
    [itemsTarget, itemsTitle, itemsText],
  ];
}

const OTHER_GUIDES: Readonly<Record<string, { module: string; steps: readonly StepText[] }>> = {
  overview: {
    module: 'dashboard',
    steps: [
      [
        'feature-navigation',
        ['Your features', 'Các tính năng của bạn'],
        [
          'Use navigation to switch features. Choose which tabs to show and arrange them your way.',
          'Dùng thanh điều hướng để chuyển tính năng. Chọn các thẻ muốn hiện và sắp xếp theo ý bạn.',
        ],
      ],
      [
        '#content',
        ['Your main content', 'Nội dung chính'],
        [
          'The selected feature appears here, with its items, search and actions. Open an item to view its details.',
          'Tính năng đang chọn hiện ở đây, cùng các mục, tìm kiếm và thao tác. Mở một mục để xem chi tiết.',
        ],
      ],
      [
        'notifications',
        ['Notifications', 'Thông báo'],
        [
          'Task and Reminder notifications appear here. Open a notification to see the item it refers to.',
          'Thông báo về Công việc và Lời nhắc hiện ở đây. Mở một thông báo để xem mục liên quan.',
        ],
      ],
      [
        'account',
        ['Account', 'Tài khoản'],
        [
          'Open your profile to manage your account, preferences and settings.',
          'Mở hồ sơ để quản lý tài khoản, tùy chọn và cài đặt.',
        ],
      ],
      [
        'assistant',
        ['Talvor Assistant', 'Trợ lý Talvor'],
        [
          'Ask a question or describe what you need. Review suggested changes before saving them.',
          'Đặt câu hỏi hoặc mô tả điều bạn cần. Xem lại các thay đổi được đề xuất trước khi lưu.',
        ],
      ],
    ],
  },
  dashboard: {
    module: 'dashboard',
    steps: [
      [
        'dashboard-widgets',
        ['Your daily overview', 'Tổng quan mỗi ngày'],
        [
          'Widgets bring useful work and recent notes together. Open an item to see its details.',
          'Các tiện ích gom công việc cần làm và ghi chú gần đây vào một chỗ. Mở một mục để xem chi tiết.',
        ],
      ],
      [
        'dashboard-customize',
        ['Make it yours', 'Tùy biến theo ý bạn'],
        [
          'Choose Widgets to customize the layout. The dashed + opens previews so you can add the widgets you need.',
          'Chọn Tiện ích để tùy chỉnh bố cục. Dấu + viền nét đứt mở bản xem trước để bạn thêm tiện ích cần thiết.',
        ],
      ],
      [
        'ai-composer',
        ['Start with a question', 'Bắt đầu bằng một câu hỏi'],
        [
          'Ask Assistant for help with your workspace. Suggested changes always need your review.',
          'Nhờ Trợ lý giúp với không gian làm việc. Các thay đổi được đề xuất luôn cần bạn xem lại.',
        ],
      ],
    ],
  },
  chat: {
    module: 'chat',
    steps: [
      [
        'chat-history',
        ['Keep conversations organized', 'Sắp xếp các cuộc trò chuyện'],
        [
          'Use Conversations to find earlier chats, or start a new conversation for a different topic.',
          'Dùng Cuộc trò chuyện để tìm lại các đoạn chat trước, hoặc bắt đầu cuộc trò chuyện mới cho chủ đề khác.',
        ],
      ],
      [
        'chat-stream',
        ['Review AI suggestions', 'Xem lại gợi ý của AI'],
        [
          'Read the reply and review proposed actions before applying them. AI needs a connection and does not know about unsynced changes on another device.',
          'Đọc câu trả lời và xem lại các thao tác được đề xuất trước khi áp dụng. AI cần kết nối mạng và không biết các thay đổi chưa đồng bộ trên thiết bị khác.',
        ],
      ],
      [
        'ai-composer',
        ['Describe what you need', 'Mô tả điều bạn cần'],
        [
          "Type a request and press Enter to send. Shift+Enter adds a line; the + offers quick actions. This guide won't send a message.",
          'Gõ yêu cầu và nhấn Enter để gửi. Shift+Enter để xuống dòng; dấu + có các thao tác nhanh. Hướng dẫn này sẽ không gửi tin nhắn nào.',
        ],
      ],
    ],
  },
  account: {
    module: 'account',
    steps: [
      [
        'account-profile',
        ['Your account', 'Tài khoản của bạn'],
        [
          'Check which account is open here. Workspaces and saved preferences belong to the signed-in account.',
          'Kiểm tra tài khoản đang mở tại đây. Không gian làm việc và tùy chọn đã lưu thuộc về tài khoản đã đăng nhập.',
        ],
      ],
      [
        'regional-settings',
        ['Dates and time', 'Ngày và giờ'],
        [
          'Choose your timezone and preferred date/time formats. Calendar dates keep their meaning; timed reminders use your timezone.',
          'Chọn múi giờ và định dạng ngày/giờ bạn muốn. Ngày trên lịch giữ nguyên ý nghĩa; lời nhắc có giờ dùng múi giờ của bạn.',
        ],
      ],
      [
        'account-security',
        ['Sign-in security', 'Bảo mật đăng nhập'],
        [
          'Manage your password here if you want to use email and password as well as Google. Sensitive changes may ask you to sign in again.',
          'Quản lý mật khẩu tại đây nếu bạn muốn dùng email và mật khẩu bên cạnh Google. Thay đổi quan trọng có thể yêu cầu bạn đăng nhập lại.',
        ],
      ],
    ],
  },
  'api-keys': {
    module: 'api-keys',
    steps: [
      [
        'integration-tabs',
        ['Connect your tools', 'Kết nối công cụ của bạn'],
        [
          'Choose setup instructions, Access tokens or API Playground. Each section has a different purpose.',
          'Chọn hướng dẫn cài đặt, Mã truy cập hoặc API Playground. Mỗi phần có một mục đích riêng.',
        ],
      ],
      [
        'integration-content',
        ['Set up safely', 'Thiết lập an toàn'],
        [
          'Follow the API or MCP instructions for your client. Keep tokens private and revoke them when no longer needed.',
          'Làm theo hướng dẫn API hoặc MCP cho ứng dụng của bạn. Giữ kín mã truy cập và thu hồi khi không còn cần.',
        ],
      ],
      [
        'integration-tabs',
        ['Try requests carefully', 'Thử yêu cầu cẩn thận'],
        [
          "Playground uses your account's server data. Review a request before running it; unsynced PC changes are not available to integrations.",
          'Playground dùng dữ liệu trên máy chủ của tài khoản. Xem lại yêu cầu trước khi chạy; các thay đổi chưa đồng bộ trên PC không có trong tích hợp.',
        ],
      ],
    ],
  },
  guide: {
    module: 'guide',
    steps: [
      [
        'replay',
        ['Explore at your own pace', 'Khám phá theo nhịp của bạn'],
        [
          "Start the overview here, or choose a topic below for a guide to that tab. On PC, Help → Quick guide explains the tab you're using.",
          'Bắt đầu phần tổng quan tại đây, hoặc chọn một chủ đề bên dưới để xem hướng dẫn cho thẻ đó. Trên PC, Trợ giúp → Hướng dẫn nhanh giải thích thẻ bạn đang dùng.',
        ],
      ],
      [
        'guide-search',
        ['Find an answer', 'Tìm câu trả lời'],
        [
          'Search by feature or by a few words from your question.',
          'Tìm theo tính năng hoặc vài từ trong câu hỏi của bạn.',
        ],
      ],
      [
        'guide-topics',
        ['Learn one part at a time', 'Học từng phần một'],
        [
          'Choose a feature card and select Start guide to learn on screen. Quick answers below explain saving, sync and reminders.',
          'Chọn một thẻ tính năng rồi chọn Bắt đầu hướng dẫn để học ngay trên màn hình. Phần Trả lời nhanh bên dưới giải thích việc lưu, đồng bộ và lời nhắc.',
        ],
      ],
    ],
  },
};

const pick = (text: Text, locale: TourLocale) => (locale === 'vi' ? text[1] : text[0]);

/** The steps of a guide (a module id or `overview`) in a language; none for any other guide. */
export function tourSteps(guide: string, locale: TourLocale): TourStep[] {
  const collection = (COLLECTION_MODULES as readonly string[]).includes(guide);
  const entry = collection
    ? { module: guide, steps: collectionSteps(guide as CollectionModule) }
    : Object.hasOwn(OTHER_GUIDES, guide)
      ? OTHER_GUIDES[guide]
      : null;
  if (!entry) return [];
  return entry.steps.map(([target, title, description]) => ({
    module: entry.module,
    target,
    title: pick(title, locale),
    description: pick(description, locale),
    ...(guide === 'overview' ? { scope: 'workspace' as const } : {}),
  }));
}

export interface TourCopy {
  invitation: string;
  subtitle: string;
  start: string;
  later: string;
  next: string;
  back: string;
  done: string;
  skip: string;
  retry: string;
  close: string;
  closeForm: string;
  readError: string;
  writeError: string;
  startError: string;
}

const COPY: Record<TourLocale, TourCopy> = {
  en: {
    invitation: 'Get to know Talvor in 1 minute',
    subtitle: 'A quick guide of your everyday workspace.',
    start: 'Start guide',
    later: 'Later',
    next: 'Next',
    back: 'Back',
    done: 'Done',
    skip: 'Skip',
    retry: 'Retry',
    close: 'Close',
    closeForm:
      'Save or finish your draft, then close any open form or Assistant before starting the guide.',
    readError: "Your guide preference couldn't be loaded. You can still start the guide from Help.",
    writeError: "Your guide preference couldn't be saved. Retry to keep it for next time.",
    startError: "The guide couldn't start. Please try again from Help.",
  },
  vi: {
    invitation: 'Làm quen với Talvor trong 1 phút',
    subtitle: 'Hướng dẫn nhanh về không gian làm việc hằng ngày của bạn.',
    start: 'Bắt đầu hướng dẫn',
    later: 'Để sau',
    next: 'Tiếp',
    back: 'Quay lại',
    done: 'Xong',
    skip: 'Bỏ qua',
    retry: 'Thử lại',
    close: 'Đóng',
    closeForm:
      'Hãy lưu hoặc hoàn tất bản nháp, rồi đóng biểu mẫu hoặc Trợ lý đang mở trước khi bắt đầu hướng dẫn.',
    readError: 'Không tải được tùy chọn hướng dẫn. Bạn vẫn có thể bắt đầu hướng dẫn từ Trợ giúp.',
    writeError: 'Không lưu được tùy chọn hướng dẫn. Hãy thử lại để giữ cho lần sau.',
    startError: 'Không thể bắt đầu hướng dẫn. Vui lòng thử lại từ Trợ giúp.',
  },
};

export function tourCopy(locale: TourLocale): TourCopy {
  return COPY[locale];
}
