// "关于软件": version and update check, the discussion group, the website,
// the registration number, the agreement and the privacy policy.
import { html } from 'htm/preact';

function Link({ text, onClick, name }) {
  return html`<a class="options-link" href="#" data-link=${name}
    onClick=${(e) => { e.preventDefault(); onClick(); }}>${text}</a>`;
}

export function AboutSection({ about, onCheckUpdate, onJoinGroup, viewWeb }) {
  return html`<section class="options-section" data-section="about">
    <div class="options-section-title">${about.title}</div>
    <div class="tool-row option-row about-row">
      <span class="option-label">版本信息：</span>
      <span class="about-value selectable" data-about="version">Ver ${about.version}</span>
      <button type="button" class="about-button" data-action="checkUpdate" onClick=${onCheckUpdate}>检查更新</button>
    </div>
    <div class="tool-row option-row about-row">
      <span class="option-label">Q群号码：</span>
      <span class="about-value selectable" data-about="group">${about.groupNumber}</span>
      <button type="button" class="about-button" data-action="joinGroup" onClick=${onJoinGroup}>加群讨论</button>
    </div>
    <div class="tool-row option-row about-row">
      <span class="option-label">官方网站：</span>
      <span class="about-value selectable" data-about="address">${about.address}</span>
      <button type="button" class="about-button" data-action="website" onClick=${() => viewWeb(4)}>访问官网</button>
    </div>
    <div class="tool-row option-row about-centre">
      <${Link} name="record" text=${`ICP备案/许可证号： ${about.recordNumber}`} onClick=${() => viewWeb(3)} />
    </div>
    <div class="tool-row option-row about-centre">
      <${Link} name="agreement" text="《用户协议》" onClick=${() => viewWeb(1)} />
      <span class="about-separator">|</span>
      <${Link} name="privacy" text="《隐私政策》" onClick=${() => viewWeb(2)} />
    </div>
  </section>`;
}
