// The test panel: builds the cards from /api/state, runs every action as a
// kovctl command through /api/run, shows the live values the event stream
// pushes, and draws the simulator's record of value changes as a scope.
'use strict';

// The modules' facts come with the state (from the drivers' headers and
// kovctl's command table), never retyped here.
let CHANNELS = 0;
let AXES = 0;
let INPUTS = 0;
const FORMS = {
  'duty': { a: 'Frequency (Hz)', b: 'Duty (%)', da: '1000', db: '25' },
  'duty-deci': { a: 'Frequency (0.1 Hz)', b: 'Duty (0.1 %)', da: '10000', db: '250' },
  'duty-float': { a: 'Frequency (Hz)', b: 'Duty (%)', da: '1000.5', db: '25.5' },
  'duty-count': { a: 'High (µs)', b: 'Low (µs)', da: '250', db: '750' },
};

let state = null;
const view = { lamps: new Map(), texts: new Map() };

function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs || {})) {
    if (key === 'text') node.textContent = value;
    else if (key === 'on') for (const [event, fn] of Object.entries(value)) node.addEventListener(event, fn);
    else if (value === true) node.setAttribute(key, '');
    else if (value !== false && value !== undefined) node.setAttribute(key, value);
  }
  for (const child of children) if (child) node.append(child);
  return node;
}

function lamp(key, label) {
  const node = el('li', { class: 'lamp', text: label, 'aria-label': label + ' off' });
  view.lamps.set(key, node);
  return node;
}

function setLamp(key, on) {
  const node = view.lamps.get(key);
  if (!node) return;
  node.classList.toggle('on', !!on);
  node.setAttribute('aria-label', node.textContent + (on ? ' on' : ' off'));
}

function text(key, attrs) {
  const node = el('span', attrs);
  view.texts.set(key, node);
  return node;
}

function setText(key, value) {
  const node = view.texts.get(key);
  if (node && node.textContent !== value) node.textContent = value;
}

function log(line, failed) {
  const list = document.getElementById('log');
  list.prepend(el('li', { class: failed ? 'failed' : '', text: line }));
  while (list.children.length > 50) list.lastChild.remove();
}

async function api(path, body) {
  const options = body === undefined ? {} : {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
  };
  const response = await fetch(path, { credentials: 'same-origin', ...options });
  let data = null;
  try { data = await response.json(); } catch (e) { data = { message: 'no JSON answer' }; }
  return { ok: response.ok, status: response.status, data };
}

// Runs one kovctl command; returns kovctl's JSON result, or null.
async function run(words, statusKey) {
  const line = words.join(' ');
  const { ok, data } = await api('/api/run', { command: words });
  const result = data && data.result;
  let summary;
  let failed = !ok;
  if (!ok) {
    summary = (result && result.message) || data.message || 'refused';
  } else if (result && result.status !== undefined) {
    summary = result.status + ' ' + result.status_name + (result.status ? ': ' + result.status_meaning : '');
    failed = result.status < 0;
  } else {
    summary = 'done';
  }
  if (data && data.messages) summary += ' — ' + data.messages.trim();
  if (result && result.warnings) {
    summary += ' — warning: ' + [].concat(result.warnings)
      .map((w) => (typeof w === 'string' ? w : w.message || JSON.stringify(w))).join('; ');
  }
  log('> ' + line + ': ' + summary, failed);
  if (statusKey) {
    setText(statusKey, line + ': ' + summary);
    const node = view.texts.get(statusKey);
    if (node) node.className = 'call-status ' + (failed ? 'failed' : 'ok');
  }
  if (ok && !line.startsWith('plan') && !line.startsWith('status')) refreshState();
  return ok ? result : null;
}

function planText(r) {
  if (!r || r.prescaler === undefined) return '';
  if (r.achieved_frequency_hz === null || r.achieved_frequency_hz === undefined) {
    return 'prescaler ' + r.prescaler + ', high ' + r.high_count + ', low ' + r.low_count + ' counts: a period of 0, no output';
  }
  return 'prescaler ' + r.prescaler + ', high ' + r.high_count + ', low ' + r.low_count + ' counts\n' +
    'achieved ' + r.achieved_frequency_hz + ' Hz at ' + r.achieved_duty_percent + ' %' +
    ' (error ' + r.frequency_error_hz + ' Hz = ' + r.frequency_error_percent + ' %, ' +
    r.duty_error_percent + ' points)';
}

function writable() { return state && !state.read_only; }

function changeButton(label, handler, attrs) {
  return el('button', { type: 'button', disabled: !writable(), on: { click: handler }, ...attrs }, label);
}

function channelCard(slot, ch) {
  const key = 'pwm ' + slot + ' ' + ch;
  const form = el('select', { 'aria-label': 'form of the request' });
  for (const name of Object.keys(FORMS)) form.append(el('option', { value: name, text: name }));
  const a = el('input', { type: 'text', value: FORMS.duty.da, name: 'a' });
  const b = el('input', { type: 'text', value: FORMS.duty.db, name: 'b' });
  const labelA = el('label', {}, el('span', { text: FORMS.duty.a }), a);
  const labelB = el('label', {}, el('span', { text: FORMS.duty.b }), b);
  const plan = text(key + ' plan', { class: 'plan' });
  form.addEventListener('change', () => {
    const f = FORMS[form.value];
    labelA.firstChild.textContent = f.a; labelB.firstChild.textContent = f.b;
    a.value = f.da; b.value = f.db;
  });
  const timing = el('form', { 'aria-label': 'timing of channel ' + ch, on: { submit: async (event) => {
    event.preventDefault();
    const result = await run(['pwm', form.value, String(slot), String(ch), a.value.trim(), b.value.trim()], key + ' status');
    if (result) setText(key + ' plan', planText(result));
  } } }, el('label', {}, el('span', { text: 'Form' }), form), labelA, labelB,
  el('button', { type: 'submit', disabled: !writable() }, 'Set'),
  el('button', { type: 'button', on: { click: async () => {
    const result = await run(['plan', form.value, a.value.trim(), b.value.trim()], key + ' status');
    if (result) setText(key + ' plan', 'plan: ' + planText(result));
  } } }, 'Plan'));
  const mode = el('select', { 'aria-label': 'count mode' },
    el('option', { value: 'continuous', text: 'continuous' }), el('option', { value: 'burst', text: 'burst' }));
  const pulses = el('input', { type: 'number', min: '0', value: '3', 'aria-label': 'burst pulses' });
  const sync = el('input', { type: 'checkbox', disabled: !writable() });
  view.texts.set(key + ' sync', sync);
  sync.addEventListener('change', () => run(['pwm', 'sync', String(slot), String(ch), sync.checked ? 'on' : 'off'], key + ' status'));
  const trigger = el('select', { disabled: !writable() },
    el('option', { value: 'off', text: 'off' }), el('option', { value: 'mode1', text: 'mode 1 (rising)' }),
    el('option', { value: 'mode2', text: 'mode 2 (falling)' }));
  view.texts.set(key + ' trigger', trigger);
  trigger.addEventListener('change', () => run(['pwm', 'trigger', String(slot), String(ch), trigger.value], key + ' status'));
  return el('article', { class: 'card', id: 'pwm-' + slot + '-' + ch, 'aria-label': 'channel ' + ch },
    el('h3', {}, el('span', { text: 'Channel ' + ch + ' ' }), state.simulated ? el('ul', { class: 'lamps' }, lamp(key + ' out', 'output')) : null),
    timing, plan,
    el('div', { class: 'row' },
      changeButton('Start', () => run(['pwm', 'start', String(slot), String(ch)], key + ' status'), { 'data-action': 'start' }),
      changeButton('Stop', () => run(['pwm', 'stop', String(slot), String(ch)], key + ' status'))),
    el('form', { on: { submit: async (event) => {
      event.preventDefault();
      await run(['pwm', 'burst', String(slot), String(ch), pulses.value], key + ' status');
      await run(['pwm', 'count-mode', String(slot), String(ch), mode.value], key + ' status');
    } } }, el('label', {}, el('span', { text: 'Count mode' }), mode),
    el('label', {}, el('span', { text: 'Burst pulses' }), pulses),
    el('button', { type: 'submit', disabled: !writable() }, 'Set')),
    el('div', { class: 'row' }, el('label', {}, el('span', { text: 'Sync group' }), sync),
      el('label', {}, el('span', { text: 'Trigger' }), trigger)),
    el('p', { class: 'status' }, el('span', { text: 'Last call: ' }), text(key + ' status', { class: 'call-status' })));
}

function pwmSection(slot) {
  const di = el('ul', { class: 'lamps', 'aria-label': 'digital inputs' });
  for (let i = 0; i < INPUTS; i++) di.append(lamp('di ' + slot + ' ' + i, 'in ' + i));
  const cards = el('div', { class: 'cards' });
  for (let ch = 0; ch < CHANNELS; ch++) cards.append(channelCard(slot, ch));
  return el('section', { id: 'slot-' + slot, 'aria-label': 'slot ' + slot + ' PWM module' },
    el('h2', { text: 'Slot ' + slot + ': PWM module' }),
    el('div', { class: 'row' }, el('strong', { text: 'Digital inputs' }), di),
    el('div', { class: 'row' }, el('strong', { text: 'Sync group' }),
      changeButton('Sync start', () => run(['pwm', 'sync-start', String(slot)], 'pwm ' + slot + ' status')),
      changeButton('Sync stop', () => run(['pwm', 'sync-stop', String(slot)], 'pwm ' + slot + ' status')),
      changeButton('Init (stops every channel)', () => run(['pwm', 'init', String(slot)], 'pwm ' + slot + ' status')),
      text('pwm ' + slot + ' status', { class: 'call-status' })),
    cards);
}

function axisCard(slot, axis) {
  const key = 'enc ' + slot + ' ' + axis;
  const mode = el('select', { disabled: !writable(), 'aria-label': 'counting mode' });
  for (const m of state.facts.encoder_modes) {
    mode.append(el('option', { value: String(m.mode), text: m.label, disabled: m.mode === 0 }));
  }
  mode.addEventListener('change', () => run(['enc', 'mode', String(slot), String(axis), mode.value], key + ' status'));
  view.texts.set(key + ' mode', mode);
  const xor = el('input', { type: 'checkbox', disabled: !writable() });
  xor.addEventListener('change', () => run(['enc', 'xor', String(slot), String(axis), xor.checked ? 'on' : 'off'], key + ' status'));
  view.texts.set(key + ' xor', xor);
  return el('article', { class: 'card', id: 'enc-' + slot + '-' + axis, 'aria-label': 'axis ' + axis },
    el('h3', { text: 'Axis ' + axis }),
    el('div', { class: 'row' }, el('label', {}, el('span', { text: 'Mode' }), mode),
      el('label', {}, el('span', { text: 'XOR' }), xor),
      changeButton('Reset count', () => run(['enc', 'reset', String(slot), String(axis)], key + ' status'))),
    el('p', { class: 'count' }, el('span', { text: 'count ' }), text(key + ' count')),
    el('p', { class: 'count' }, el('span', { text: 'position ' }), text(key + ' position')),
    el('ul', { class: 'lamps' }, lamp(key + ' a', 'first'), lamp(key + ' b', 'second'), lamp(key + ' z', 'index')),
    el('p', { class: 'status' }, el('span', { text: 'Last call: ' }), text(key + ' status', { class: 'call-status' })));
}

function encSection(slot) {
  const cards = el('div', { class: 'cards' });
  for (let axis = 0; axis < AXES; axis++) cards.append(axisCard(slot, axis));
  return el('section', { id: 'slot-' + slot, 'aria-label': 'slot ' + slot + ' encoder module' },
    el('h2', { text: 'Slot ' + slot + ': encoder module' }), cards,
    el('p', { class: 'status', text: 'Reading a count latches it: each read writes the axis\'s latch register.' }));
}

function simControls(slots) {
  const box = document.getElementById('sim-modules');
  box.replaceChildren();
  for (const s of slots) {
    if (s.module === 'pwm') {
      const inputs = el('fieldset', {}, el('legend', { text: 'Slot ' + s.slot + ' inputs (set the lines)' }));
      const boxes = [];
      for (let i = 0; i < INPUTS; i++) {
        const box = el('input', { type: 'checkbox', disabled: !writable() });
        boxes.push(box);
        box.addEventListener('change', () => {
          const lines = boxes.reduce((sum, b, n) => sum + (b.checked ? 1 << n : 0), 0);
          run(['sim', 'inputs', String(s.slot), String(lines)]);
        });
        inputs.append(el('label', {}, el('span', { text: 'in ' + i }), box));
      }
      const fails = el('input', { type: 'number', value: '1', min: '-1', 'aria-label': 'failing read-backs' });
      box.append(inputs, el('div', { class: 'row' }, el('strong', { text: 'Slot ' + s.slot + ' trigger' }),
        changeButton('High', () => run(['sim', 'trigger', String(s.slot), 'high'])),
        changeButton('Low', () => run(['sim', 'trigger', String(s.slot), 'low'])),
        changeButton('Pulse', () => run(['sim', 'trigger', String(s.slot), 'pulse']))),
      el('form', { class: 'row', on: { submit: (event) => {
        event.preventDefault(); run(['sim', 'fail-select', String(s.slot), fails.value]);
      } } }, el('strong', { text: 'Fault: fail channel-select read-backs' }), fails,
      el('button', { type: 'submit', disabled: !writable() }, 'Inject')));
    } else if (s.module === 'enc') {
      for (let axis = 0; axis < AXES; axis++) {
        const steps = el('input', { type: 'number', value: '1000', 'aria-label': 'steps' });
        const rate = el('input', { type: 'number', value: '1000', min: '1', 'aria-label': 'steps per second' });
        const stick = el('select', { disabled: !writable(), 'aria-label': 'stuck lines' },
          ...['none', 'first=0', 'first=1', 'second=0', 'second=1', 'index=1']
            .map((v) => el('option', { value: v, text: v === 'none' ? 'no line stuck' : v + ' stuck' })));
        stick.addEventListener('change', () => run(['sim', 'stick', String(s.slot), String(axis), stick.value]));
        const index = el('input', { type: 'checkbox', disabled: !writable() });
        index.addEventListener('change', () => run(['sim', 'index', String(s.slot), String(axis), index.checked ? '1' : '0']));
        box.append(el('form', { class: 'row', on: { submit: (event) => {
          event.preventDefault(); run(['sim', 'move', String(s.slot), String(axis), steps.value, rate.value]);
        } } }, el('strong', { text: 'Slot ' + s.slot + ' axis ' + axis + ' motion' }),
        el('label', {}, el('span', { text: 'Steps' }), steps), el('label', {}, el('span', { text: 'Steps/s' }), rate),
        el('button', { type: 'submit', disabled: !writable() }, 'Move'),
        el('label', {}, el('span', { text: 'Index line' }), index),
        el('label', {}, el('span', { text: 'Fault' }), stick)));
      }
    }
  }
}

function build() {
  const notes = document.getElementById('notes');
  notes.replaceChildren(...state.notes.map((n) => el('p', { text: n })));
  const rows = document.getElementById('slots');
  rows.replaceChildren(...state.slots.map((s) => el('tr', {},
    el('td', { text: String(s.slot) }),
    el('td', { text: { pwm: 'PWM (kov_Varnel)', enc: 'encoder (kov_Ostrin)', empty: '—', 'enc-above-limit': 'encoder, above the slot limit (refused)' }[s.module] || s.module }),
    el('td', { text: s.firmware === undefined ? '' : String(s.firmware) }))));
  const limit = state.slot_limit;
  let limitText = 'No encoder module tells the encoder\'s slot limit.';
  if (limit.at_least >= 0 || limit.below < 8) {
    limitText = 'Encoder slot limit: ' + (limit.at_least >= 0 ? 'at least ' + limit.at_least : '') +
      (limit.at_least >= 0 && limit.below < 8 ? ', ' : '') + (limit.below < 8 ? 'below ' + limit.below : '') +
      ' (from the encoder modules\' answers).';
  }
  setTextById('slot-limit', limitText);
  const modules = document.getElementById('modules');
  view.lamps.clear(); view.texts.clear();
  modules.replaceChildren(...state.slots.filter((s) => s.module === 'pwm' || s.module === 'enc')
    .map((s) => (s.module === 'pwm' ? pwmSection(s.slot) : encSection(s.slot))));
  document.getElementById('simulator').hidden = !state.simulated;
  document.getElementById('scope-section').hidden = !state.simulated;
  if (state.simulated) simControls(state.slots);
  for (const id of ['clock-toggle', 'clock-speed', 'clock-step']) document.getElementById(id).disabled = !writable();
  scope.configure(state.slots);
  // Every command the panel offers, as kovctl's command table lists it.
  document.getElementById('offered-commands').replaceChildren(...state.commands
    .filter((c) => writable() || !c.changes)
    .map((c) => el('option', { value: c.command + ' ', label: c.command + ' ' + c.operands + ': ' + c.summary })));
}

function applyState() {
  for (const m of state.pwm) {
    for (let ch = 0; ch < CHANNELS; ch++) {
      const sync = view.texts.get('pwm ' + m.slot + ' ' + ch + ' sync');
      if (sync && m.sync) sync.checked = !!m.sync[ch];
      const trigger = view.texts.get('pwm ' + m.slot + ' ' + ch + ' trigger');
      if (trigger && m.trigger[ch] >= 0) trigger.value = ['off', 'mode1', 'mode2'][m.trigger[ch]];
    }
  }
  for (const m of state.enc) {
    for (let axis = 0; axis < AXES; axis++) {
      const mode = view.texts.get('enc ' + m.slot + ' ' + axis + ' mode');
      if (mode && m.mode[axis] >= 0) mode.value = String(m.mode[axis]);
      const xor = view.texts.get('enc ' + m.slot + ' ' + axis + ' xor');
      if (xor && m.xor[axis] >= 0) xor.checked = !!m.xor[axis];
    }
  }
  for (const last of state.last) {
    const part = last.channel !== undefined ? last.channel : last.axis;
    const key = [last.group, last.slot, part].filter((v) => v !== undefined).join(' ');
    const r = last.result;
    if (r && r.status !== undefined) {
      setText(key + ' status', last.command + ': ' + r.status + ' ' + r.status_name +
        (r.status ? ': ' + r.status_meaning : ''));
      const node = view.texts.get(key + ' status');
      if (node) node.className = 'call-status ' + (r.status < 0 ? 'failed' : 'ok');
    }
    if (r && r.prescaler !== undefined && r.export !== undefined) setText(key + ' plan', planText(r));
  }
  if (state.clock) {
    document.getElementById('clock-toggle').textContent = state.clock.running ? 'Pause (p)' : 'Run (p)';
    document.getElementById('clock-speed').value = String(state.clock.speed);
  }
}

async function refreshState(rebuild) {
  const { ok, data } = await api('/api/state');
  if (!ok) { document.getElementById('link').textContent = data.message || 'refused'; return; }
  const layout = JSON.stringify(data.slots) + data.read_only;
  const changed = !state || rebuild || layout !== JSON.stringify(state.slots) + state.read_only;
  state = data;
  CHANNELS = state.facts.pwm_channels;
  AXES = state.facts.encoder_axes;
  INPUTS = state.facts.pwm_inputs;
  if (changed) build();
  applyState();
}

function hex32(n) { return '0x' + (n >>> 0).toString(16).toUpperCase().padStart(8, '0'); }

function onLive(live) {
  if (live.time_us !== null) setTextById('clock-readout', 'virtual time ' + (live.time_us / 1000).toFixed(3) + ' ms');
  for (const m of live.pwm) {
    for (let i = 0; i < CHANNELS; i++) {
      if (m.di) setLamp('di ' + m.slot + ' ' + i, m.di[i]);
      if (m.out) setLamp('pwm ' + m.slot + ' ' + i + ' out', m.out[i]);
    }
  }
  for (const m of live.enc) {
    m.axes.forEach((a, axis) => {
      const key = 'enc ' + m.slot + ' ' + axis;
      if (a.count !== undefined) {
        setText(key + ' count', a.count + ' (' + hex32(a.count) + ', signed ' + (a.count | 0) + ')');
        setText(key + ' position', String(a.position));
      } else setText(key + ' count', 'status ' + a.status);
      if (a.lines) { setLamp(key + ' a', a.lines[0]); setLamp(key + ' b', a.lines[1]); setLamp(key + ' z', a.lines[2]); }
    });
  }
}

function setTextById(id, value) { document.getElementById(id).textContent = value; }

// ---- Scope ----
const scope = {
  signals: [], chosen: new Set(), changes: new Map(), values: {}, since: null, now: null,
  hold: false, available: true,
  configure(slots) {
    const box = document.getElementById('scope-signals');
    box.replaceChildren(el('legend', { text: 'Signals' }));
    this.signals = [];
    // The simulator names its signals; the state lists each module's.
    for (const s of slots) this.signals.push(...(s.signals || []));
    if (this.chosen.size === 0) {
      for (const name of this.signals) if (/out[0-3]$|trigger$|axis0_count$/.test(name)) this.chosen.add(name);
    }
    for (const name of this.signals) {
      const box2 = el('input', { type: 'checkbox', checked: this.chosen.has(name), 'data-signal': name });
      box2.addEventListener('change', () => { if (box2.checked) this.chosen.add(name); else this.chosen.delete(name); this.draw(); });
      box.append(el('label', {}, box2, el('span', { text: ' ' + name })));
    }
  },
  async poll() {
    if (!state || !state.simulated || this.hold || !this.available) return;
    const keep = this.spanUs() * 2;
    const query = '?window_us=' + keep + (this.since === null ? '' : '&since=' + this.since);
    const { ok, status, data } = await api('/api/scope' + query);
    if (!ok) {
      if (status === 501) this.available = false;
      setTextById('scope-info', data.message || 'no record');
      return;
    }
    this.values = data.values;
    for (const [t, name, v] of data.changes) {
      let list = this.changes.get(name);
      if (!list) { list = []; this.changes.set(name, list); }
      list.push([t, v]);
    }
    for (const list of this.changes.values()) {
      let drop = 0;
      while (drop < list.length - 1 && list[drop + 1][0] < data.time_us - keep) drop++;
      if (drop) list.splice(0, drop);
    }
    this.since = data.next;
    this.now = data.time_us;
    setTextById('scope-info', 'virtual time ' + (data.time_us / 1000).toFixed(3) + ' ms' +
      (data.dropped ? '; the record dropped ' + data.dropped + ' older changes' : ''));
    this.draw();
  },
  spanUs() { return Number(document.getElementById('scope-span').value) * 10; },
  draw() {
    const canvas = document.getElementById('scope');
    const ctx = canvas.getContext('2d');
    const names = this.signals.filter((n) => this.chosen.has(n));
    const rowH = Math.max(24, Math.min(48, 300 / Math.max(1, names.length)));
    canvas.height = Math.max(120, names.length * rowH + 20);
    const w = canvas.width; const left = 150; const plot = w - left - 10;
    ctx.fillStyle = '#0e1621'; ctx.fillRect(0, 0, w, canvas.height);
    const end = this.now || 0; const span = this.spanUs(); const start = end - span;
    ctx.strokeStyle = '#24384f'; ctx.lineWidth = 1;
    for (let d = 0; d <= 10; d++) { const x = left + plot * d / 10; ctx.beginPath(); ctx.moveTo(x, 0); ctx.lineTo(x, canvas.height - 16); ctx.stroke(); }
    ctx.font = '12px monospace'; ctx.fillStyle = '#9fb3c8';
    ctx.fillText((start / 1000).toFixed(3) + ' ms', left, canvas.height - 4);
    ctx.fillText((end / 1000).toFixed(3) + ' ms', w - 90, canvas.height - 4);
    names.forEach((name, row) => {
      const top = row * rowH + 4; const h = rowH - 8;
      ctx.fillStyle = '#cfe3f7'; ctx.fillText(name.replace(/^slot(\d)_(pwm|encoder)\./, '$1:'), 4, top + h / 2 + 4);
      const isCount = name.endsWith('_count');
      const list = (this.changes.get(name) || []).slice();
      if (list.length === 0 && this.values[name] !== undefined) list.push([start, this.values[name]]);
      else if (list.length && list[0][0] > start && !isCount) list.unshift([start, list[0][1] ? 0 : 1]);
      let lo = 0; let hi = 1;
      if (isCount) {
        const seen = list.filter((c) => c[0] >= start).map((c) => c[1] | 0);
        if (list.length) seen.push(list[0][1] | 0);
        lo = Math.min(...seen, 0); hi = Math.max(...seen, lo + 1);
      }
      const y = (v) => top + h - (((isCount ? v | 0 : v) - lo) / (hi - lo)) * h;
      const x = (t) => left + Math.max(0, Math.min(1, (t - start) / span)) * plot;
      ctx.strokeStyle = isCount ? '#f0a500' : '#3ddc84'; ctx.lineWidth = 2; ctx.beginPath();
      let value = null;
      for (const [t, v] of list) {
        if (value === null) { ctx.moveTo(x(t), y(v)); } else { ctx.lineTo(x(t), y(value)); ctx.lineTo(x(t), y(v)); }
        value = v;
      }
      if (value !== null) ctx.lineTo(x(end), y(value));
      ctx.stroke();
      if (isCount && value !== null) { ctx.fillStyle = '#f0a500'; ctx.fillText(String(value | 0), w - 80, top + 12); }
    });
  },
};

async function setClock(body) {
  const { ok, data } = await api('/api/clock', body);
  if (!ok) { log('clock: ' + data.message, true); return; }
  state.clock = data.clock; applyState();
}

function connect() {
  const source = new EventSource('/api/events');
  source.onopen = () => setTextById('link', 'live');
  source.onmessage = (event) => onLive(JSON.parse(event.data));
  source.onerror = () => setTextById('link', 'connection lost; retrying…');
}

document.addEventListener('DOMContentLoaded', async () => {
  document.getElementById('clock-toggle').addEventListener('click', () => setClock({ running: !state.clock.running }));
  document.getElementById('clock-speed').addEventListener('change', (e) => setClock({ speed: Number(e.target.value) }));
  document.getElementById('clock-step').addEventListener('click', () => setClock({ step_us: 1000 }));
  document.getElementById('scope-toggle').addEventListener('click', (e) => {
    scope.hold = !scope.hold; e.target.textContent = scope.hold ? 'Run (s)' : 'Hold (s)';
  });
  document.getElementById('scope-span').addEventListener('change', () => scope.draw());
  document.getElementById('command-line').addEventListener('submit', (e) => {
    e.preventDefault();
    const words = document.getElementById('command-input').value.trim().split(/\s+/).filter((w) => w);
    if (words.length) run(words);
  });
  document.addEventListener('keydown', (e) => {
    if (e.target.closest('input, select, textarea') || e.ctrlKey || e.altKey || e.metaKey) return;
    if (e.key === 'p' && state && state.clock && writable()) document.getElementById('clock-toggle').click();
    if (e.key === 's' && state && state.simulated) document.getElementById('scope-toggle').click();
  });
  await refreshState(true);
  connect();
  setInterval(() => scope.poll(), 100);
  // Settings another client made (a script, another tab) show up too.
  setInterval(() => refreshState(), 3000);
});
