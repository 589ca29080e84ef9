// The editor page: one websocket to /ws carries the events both ways.
"use strict";

let socket = null;
// The program's key for this start, from the page's own address: the websocket and every
// request for the user's data carry it.
const token = new URLSearchParams(location.search).get("token") || "";
function withToken(path) {
  return path + (path.includes("?") ? "&" : "?") + "token=" + encodeURIComponent(token);
}
const pending = [];
const turtle = "verire";  // the main turtle, whose procedures the editor defines

function send(eventType, eventData) {
  const text = JSON.stringify({ eventType: eventType, eventData: eventData, eventId: 0 });
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(text);
  else pending.push(text);
}

// Runs a Logo command line, halting what runs first when haltAll is true.
function sendLogoCommand(command, haltAll) {
  send("logo-command", { command: command, haltAll: !!haltAll });
}

function editProc(name, code) {
  send("logo-edit-proc", { context: turtle + ":" + name, code: code });
  send("request-workspace", "");
}

// The project service: the password goes to the program only, which sends its salted hash.
function signIn(user, pass) { send("user-login", { user: user, pass: pass }); }
function register(user, pass, country, email) {
  send("user-register", { user: user, pass: pass, country: country, email: email });
}
function projectAction(eventType, id) {
  if (!Number.isInteger(id)) { message("A project id is a whole number.", "error"); return; }
  if (eventType === "publish-project") send(eventType, { id: id, embed: false });
  else send(eventType, id);
}

function message(text, kind) {
  const div = document.createElement("div");
  div.className = kind;
  if (kind === "help") div.innerHTML = text;  // help comes as HTML from the program
  else div.textContent = text;
  const area = document.getElementById("messages");
  area.prepend(div);
  while (area.children.length > 20) area.lastChild.remove();
}

// The text screen, mirrored from the program's words: 100 by 48 cells, the character in the
// low 16 bits of each word.
const screenCells = new Map();
function updateConsole(layers) {
  const layer = layers["TEXT"];
  if (!layer) return;
  for (const [offset, word] of Object.entries(layer)) screenCells.set(Number(offset), word[0] & 0xffff);
  let text = "";
  const cols = 100;
  let max = 0;
  for (const k of screenCells.keys()) if (k > max && k < cols * 48) max = k;
  for (let i = 0; i <= max; i++) {
    const c = screenCells.get(i) || 32;
    text += c >= 32 && c < 0xd800 ? String.fromCharCode(c) : " ";
    if ((i + 1) % cols === 0) text += "\n";
  }
  document.getElementById("console").textContent = text.replace(/ +$/gm, "").replace(/\n+$/, "");
}

function download(file) {
  const bytes = Uint8Array.from(atob(file.data), (c) => c.charCodeAt(0));
  const url = URL.createObjectURL(new Blob([bytes], { type: file.type }));
  if (file.action === "print") {
    const w = window.open(url);
    if (w) w.addEventListener("load", () => w.print());
    return;
  }
  const a = document.createElement("a");
  a.href = url;
  a.download = file.name;
  a.click();
}

function showForm(form) {
  const dialog = document.getElementById("form");
  document.getElementById("form-prompt").textContent = form.prompt || "";
  const fields = document.getElementById("form-fields");
  fields.textContent = "";
  const labels = form.labels && form.labels.length ? form.labels : [""];
  const inputs = labels.map((label) => {
    const row = document.createElement("label");
    row.textContent = label;
    const input = document.createElement("input");
    row.appendChild(input);
    fields.appendChild(row);
    return input;
  });
  document.getElementById("form-ok").onclick = () => {
    const words = inputs.map((i) => "|" + i.value.replace(/\|/g, "") + "|").join(" ");
    send("form-response", { requestId: form.requestId, value: "[" + words + "]" });
    dialog.close();
  };
  dialog.showModal();
}

const handlers = {
  "logo-update-all": (d) => { document.getElementById("workspace").textContent = d; },
  "restore-cursor": () => {},
  "revert-point": () => {},
  "logo-update-creator": () => {},
  "logo-update-description": () => {},
  "update-project-name": (d) => { document.title = d + " - Gyroquill editor"; },
  "update-project-creator": () => {},
  "general-error": (d) => message(d.replace(/^@/, ""), "error"),
  "general-success": (d) => message(d.replace(/^@/, ""), "success"),
  "logo-parse-error": (d) => message("line " + d.line + ": " + d.message, "error"),
  "set-help-text": (d) => message(d, "help"),
  "set-tooltip": (d) => message(d, "help"),
  "screen-shot-update": (d) => { const u = new URL(d); document.getElementById("screen").src = withToken(u.pathname + u.search); },
  "textbuffer-response": (d) => updateConsole(d),
  "set-pause-state": (d) => { document.getElementById("pause").textContent = d ? "Continue" : "Pause"; },
  "open-url": (d) => window.open(d, "_blank"),
  "file-download": (d) => download(d),
  "form-request": (d) => showForm(d),
  "ui-command": () => {},
  "main-exec-complete": () => {},
  "logo-dictionary": () => {},
  "set-visible-bounds": () => {},
  "session-state": (d) => {
    document.getElementById("status").textContent = d === "superseded" ? "superseded by a later tab" : "connected";
    if (d === "connected") send("request-workspace", "");
  },
};

function receive(event) {
  let envelope;
  try {
    envelope = JSON.parse(event.data);
  } catch (e) {
    return;
  }
  const packet = JSON.parse(envelope.eventData || "{}");
  const handler = handlers[envelope.eventType];
  if (handler) handler(packet.data === undefined ? "" : packet.data);
}

function connect() {
  socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + withToken("/ws"));
  socket.onopen = () => {
    document.getElementById("status").textContent = "connected";
    while (pending.length) socket.send(pending.shift());
    send("request-workspace", "");
  };
  socket.onmessage = receive;
  socket.onclose = () => {
    document.getElementById("status").textContent = "disconnected";
    setTimeout(connect, 2000);
  };
}

async function browse(list) {
  const answer = await fetch(withToken("/browse/" + list));
  document.getElementById("cards-body").innerHTML = await answer.text();
  document.getElementById("cards").showModal();
}
function closeCardDialog() { document.getElementById("cards").close(); }

function wire() {
  document.getElementById("command-form").addEventListener("submit", (e) => {
    e.preventDefault();
    const input = document.getElementById("command");
    if (input.value.trim()) sendLogoCommand(input.value, true);
    input.value = "";
  });
  document.getElementById("proc-save").onclick = () => {
    const name = document.getElementById("proc-name").value.trim();
    const code = document.getElementById("proc-code").value;
    const first = code.trim().split(/\s+/);
    editProc(name || (first[0].toLowerCase() === "to" ? first[1] : ""), code);
  };
  document.getElementById("help").onclick = () => send("request-help", document.getElementById("help-topic").value);
  document.getElementById("pause").onclick = () => send("pause-cont", "");
  document.getElementById("run-flag").onclick = () => send("run-flag", "");
  for (const list of ["templates", "examples", "user"])
    document.getElementById("browse-" + list).onclick = () => browse(list);
  document.getElementById("cards-close").onclick = closeCardDialog;
  const field = (id) => document.getElementById(id).value;
  document.getElementById("account-form").addEventListener("submit", (e) => {
    e.preventDefault();
    signIn(field("account-user").trim(), field("account-pass"));
    document.getElementById("account-pass").value = "";
  });
  document.getElementById("register").onclick = () => {
    register(field("account-user").trim(), field("account-pass"), field("account-country"), field("account-email"));
    document.getElementById("account-pass").value = "";
  };
  for (const b of document.querySelectorAll("#project-actions button")) {
    b.onclick = () => projectAction(b.dataset.project, Number(field("project-id")));
  }
  for (const b of document.querySelectorAll("#camera button")) {
    b.onclick = () => send("camera-command", { [b.dataset.cam]: Number(b.dataset.value) });
  }
  const pad = document.getElementById("pad");
  pad.addEventListener("pointermove", (e) => {
    const r = pad.getBoundingClientRect();
    send("logo-paddle", { x: e.clientX - r.left, y: e.clientY - r.top, w: r.width, h: r.height });
  });
  pad.addEventListener("pointerdown", (e) => send("logo-paddle-button", { pressed: true, button: e.button }));
  pad.addEventListener("pointerup", (e) => send("logo-paddle-button", { pressed: false, button: e.button }));
  pad.addEventListener("wheel", (e) => { e.preventDefault(); send("logo-scroll", { x: e.deltaX, y: e.deltaY }); });
  pad.addEventListener("keydown", (e) => {
    const codes = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
    const code = e.key.length === 1 ? e.key.codePointAt(0) : codes[e.key];
    if (code !== undefined) { e.preventDefault(); send("logo-keyevent", String(code)); }
  });
  connect();
}

wire();
